#include "app/startup.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <future>
#include <new>
#include <utility>

#include "app/widgets.hpp"
#include "icon/icon.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"
#include "model/utf8.hpp"
#include "plaid/practice.hpp"
#include "platform/gui/desktop_gui.hpp"
#include "platform/gui/toolkit_allocator.hpp"
#include "platform/memory.hpp"
#include "platform/task.hpp"

namespace app {

Environment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        std::string s(v);
        // A file path is any string of bytes: the statement to import is
        // taken as it is named.
        if (!model::is_valid_utf8(s) && std::string_view(name) != "QUORLY_IMPORT") return std::nullopt;
        return s;
    };
}

float window_width(const std::optional<std::string>& value) {
    if (!value) return 1280;
    std::string_view text = *value;
    // A decimal floating-point number: digits with an optional point and
    // exponent, or inf/infinity/nan, with an optional sign.
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-') return 1280;
    bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) return 1280;
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (p != text.data() + text.size()) return 1280;
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero.
        size_t e = text.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        v = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return 1280;
    }
    if (negative) v = -v;
    if (std::isnan(v) || v < 960) return 960;
    // A window wider than any screen only fails to open.
    if (v > 16384) return 16384;
    return static_cast<float>(v);
}

std::optional<std::string> option_value(const std::vector<std::string>& args, const char* option) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == option) {
            if (i + 1 < args.size()) return args[i + 1];
            return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

bool is(const std::optional<std::string>& v, const char* word) { return v && *v == word; }

}  // namespace

bool only_the_register_at_start(const Environment& env) {
    for (const char* opens : {"TESSARY_EDIT", "TESSARY_ADD", "TESSARY_REPORT", "QUORLY_IMPORT", "QUORLY_DEDUPE",
                              "QUORLY_PURGE", "QUORLY_DELETE_ACCOUNT", "QUORLY_PLAID"}) {
        if (env(opens)) return false;
    }
    std::optional<std::string> view = env("TESSARY_VIEW");
    return !view || is(view, "account") || is(view, "spending") || is(view, "savings") || is(view, "banking");
}

std::unique_ptr<App> make_app_with(model::Ledger ledger, const Environment& env,
                                   std::optional<std::string> screenshot_path, platform::Desktop desktop,
                                   std::optional<model::Date> today) {
    auto app = std::make_unique<App>();
    app->today_override = today;
    app->desktop = std::move(desktop);
    app->screenshot_path = std::move(screenshot_path);
    app->ledger = std::move(ledger);
    // The ledger as it came is what the transactions' journal and the lists
    // seen start from.
    app->said_change(false);

    // The bank-sync server address from the environment becomes part of the
    // ledger, so the next save stores it. The installation key belongs to the
    // server that issued it: another server (not another way of writing the
    // same) drops it.
    if (auto server = env("QUORLY_PLAID_SERVER")) {
        model::PlaidData& state = app->ledger.plaid;
        const std::string before = state.server();
        state.server_url = *server;
        if (state.server() != before) state.subscriber_key.clear();
    }

    std::optional<std::string> view = env("TESSARY_VIEW");
    if (is(view, "home")) app->view = View::Home;
    else if (is(view, "budget")) app->view = View::Budgets;
    else if (is(view, "reports")) app->view = View::Reports;
    else if (is(view, "categories")) app->view = View::Categories;
    else app->view = View::Register;

    if (auto name = env("QUORLY_ACCOUNT")) {
        for (const model::Account& a : app->ledger.accounts) {
            if (a.name == *name) {
                app->account = a.id;
                break;
            }
        }
    }
    if (!app->account && is(view, "account")) {
        for (const model::Account& a : app->ledger.accounts) {
            if (!a.closed) {
                app->account = a.id;
                break;
            }
        }
    }
    if (is(view, "spending")) app->register_view = RegisterView::Spending;
    app->sidebar_collapsed = is(env("TESSARY_SIDEBAR"), "collapsed");

    app->budget_month = model::first_of_month(app->today());
    app->plaid_automation = env("QUORLY_PLAID");
    app->report_folder = app->ledger.reports.empty() ? Folder::All : Folder::Mine;

    StartupRequests& s = app->startup;
    s.view = view;
    s.import_path = env("QUORLY_IMPORT");
    if (s.import_path) s.import_apply = is(env("QUORLY_IMPORT_APPLY"), "1");
    s.delete_account = env("QUORLY_DELETE_ACCOUNT");
    s.purge = is(env("QUORLY_PURGE"), "1");
    s.dedupe = is(env("QUORLY_DEDUPE"), "1");
    s.edit = env("TESSARY_EDIT");
    s.add = env("TESSARY_ADD");
    s.report = env("TESSARY_REPORT");
    app->apply_startup_requests();
    return app;
}

std::unique_ptr<App> make_app(model::Loaded loaded, const Environment& env, std::optional<std::string> screenshot_path,
                              platform::Desktop desktop) {
    const bool screenshot = screenshot_path.has_value();
    std::unique_ptr<App> app =
        make_app_with(std::move(loaded.ledger), env, std::move(screenshot_path), std::move(desktop));
    app->save_blocked = loaded.save_blocked;
    app->data_file_version = loaded.on_disk;
    // What became of the data file, unless a start-up request's outcome
    // (which came after it) already replaced the status.
    std::optional<std::string> notice = start_notice(loaded, screenshot);
    // A window that couldn't save kept its ledger beside the data file: it
    // holds the latest changes, which matter more than the file found.
    if (!screenshot) {
        const std::string folder = std::filesystem::path(model::data_path()).parent_path().string();
        // Only while it is newer than the data file: a save since (after a
        // restore from it, or by another window) holds the latest.
        if (auto rescued = model::newest_rescue_file(folder)) {
            const model::FileVersion data = model::file_version(model::data_path());
            const model::FileVersion kept = model::file_version(*rescued);
            if (!data.exists || std::make_pair(kept.modified_s, kept.modified_ns) >
                                    std::make_pair(data.modified_s, data.modified_ns))
                notice = rescue_found_notice(*rescued);
        }
    }
    if (notice) {
        if (app->status == DEFAULT_STATUS) app->status = *notice;
        app->notice_until_saved = std::move(notice);
    }
    return app;
}

namespace {

// The platform's application object: the frame's two calls on the App.
class Program : public platform::Application {
public:
    Program(std::unique_ptr<App> app, int& exit_status) : app_(std::move(app)), exit_status_(exit_status) {}
    void logic(platform::Frame& frame) override { app_->logic(frame); }
    void ui(platform::Frame& frame) override { app_->ui(frame); }
    bool on_close() override {
        bool closing = app_->on_close();
        exit_status_ = app_->exit_status;
        return closing;
    }

private:
    std::unique_ptr<App> app_;
    int& exit_status_;
};

}  // namespace

platform::MessageWindow already_open_message() { return {"Quorly", ALREADY_OPEN}; }

RunOutcome run(const std::vector<std::string>& args, const WindowRun& run_window) {
    // Before any thread or toolkit object: every allocation the toolkit
    // makes from here on is checked.
    platform::use_checked_toolkit_allocator();
    std::optional<std::string> screenshot = option_value(args, "--screenshot");
    Environment env = process_environment();

    // One window per data folder: a second one would overwrite the first
    // one's changes with its own. A screenshot run writes nothing and takes
    // no lock. With the lock held, what a killed run left is stale.
    model::FolderLock lock;
    std::vector<std::string> leftovers_kept;
    if (!screenshot) {
        std::string data = model::data_path();
        lock = model::FolderLock::take(std::filesystem::path(data).parent_path().string());
        if (lock.state() == model::FolderLock::State::Busy) return {ALREADY_OPEN, 1, already_open_message()};
        leftovers_kept = model::remove_stale_temporaries(data);
    }

    platform::WindowOptions options;
    options.title = "Quorly";
    options.width = window_width(env("QUORLY_WIDTH"));
    options.height = 800;
    options.min_width = 960;
    options.min_height = 560;
    options.screenshot = screenshot.has_value();

    // Before anything touches bank sync.
    if (screenshot) plaid::practice_run();
    // (The environment GTK's dialogs want was set before any thread.)
    platform::Desktop desktop = platform::gui_desktop();
    // The ledger, the fonts and the icon are made while the window and its
    // renderer are set up: each takes a moment and none needs another. The
    // ledger is only read here: a data file that can't be used is moved
    // aside (not in a screenshot run) once the window exists, as nothing may
    // be written when the window can't be made.
    const bool set_aside_bad = !screenshot;
    // A start that opens nothing but the register has its application made
    // on the loading thread too, and what its first frame shows built there.
    const bool register_only = only_the_register_at_start(env);
    struct Loading {
        model::Loaded loaded;
        std::unique_ptr<App> app;
    };
    // Each on a thread of its own, or done here and now when none can be had.
    std::future<Loading> loading =
        platform::start_task([&env, &screenshot, register_only, early_desktop = desktop]() mutable {
            Loading l;
            l.loaded = model::load_data_file(false);
            if (register_only && l.loaded.state != model::LoadState::Unusable &&
                l.loaded.state != model::LoadState::NoMemory) {
                l.app = make_app(std::move(l.loaded), env, screenshot, std::move(early_desktop));
                l.app->prepare_first_frame();
            }
            return l;
        });
    // Such a start shows its first frame with the fonts that frame needs;
    // the rest are baked after it.
    const bool fonts_later = !screenshot && register_only;
    std::future<widgets::BakedFontsPtr> fonts = platform::start_task([fonts_later] {
        return widgets::bake_fonts(fonts_later ? widgets::FontChoice::FirstFrame : widgets::FontChoice::All);
    });
    struct LaterFonts {
        int frames = 0;
        bool failed = false;
        std::future<widgets::BakedFontsPtr> baking;
        platform::GuiContext context;
    };
    auto later = std::make_shared<LaterFonts>();
    if (fonts_later) {
        options.between_frames = [later] {
            // From the second frame on: the first is on the screen by then.
            if (++later->frames == 2) {
                later->baking = platform::start_task([context = later->context] {
                    widgets::BakedFontsPtr all = widgets::bake_fonts(widgets::FontChoice::All);
                    context.request_repaint();
                    return all;
                });
            }
            if (later->failed || !later->baking.valid() ||
                later->baking.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return false;
            widgets::BakedFontsPtr all;
            try {
                all = later->baking.get();
            } catch (const std::bad_alloc&) {
                // The first frame's fonts stay (a size they lack is drawn in
                // the nearest they have): the window goes on without the rest.
                later->failed = true;
                platform::return_freed_memory();
                return false;
            }
            widgets::install_fonts(std::move(all));
            // The first frame's fonts are gone, and what baking them all took.
            platform::return_freed_memory();
            return true;
        };
    }
    options.icon = platform::start_task([]() -> platform::IconPixels {
                       try {
                           icon::Image icon = icon::icon_data();
                           // Making it takes some 40 MB for a moment.
                           platform::return_freed_memory();
                           return {icon.width, std::move(icon.rgba)};
                       } catch (const std::bad_alloc&) {
                           // The window goes without one.
                           platform::return_freed_memory();
                           return {};
                       }
                   }).share();

    int exit_status = 0;
    // Why the application couldn't be made, when it couldn't.
    std::optional<std::string> refused;
    auto make_program = [&](platform::GuiContext& context) -> std::unique_ptr<platform::Application> {
        widgets::install_fonts(fonts.get());
        widgets::apply_style();
        later->context = context;
        Loading l = loading.get();
        std::unique_ptr<App> app = std::move(l.app);
        if (!app) {
            model::Loaded loaded = std::move(l.loaded);
            if (loaded.state == model::LoadState::Unusable && set_aside_bad) loaded = model::load_data_file(true);
            // Nothing to show that is the user's, and nothing to put in its
            // place: the file stays as it is, and nothing is saved.
            if (loaded.state == model::LoadState::NoMemory) {
                refused = NO_MEMORY_TO_READ;
                return nullptr;
            }
            app = make_app(std::move(loaded), env, screenshot, std::move(desktop));
        }
        app->frame_ctx = context;
        app->folder_lock = std::move(lock);
        // What start-up said of the data file comes first.
        if (auto leftovers = leftovers_kept_notice(leftovers_kept); leftovers && app->status == DEFAULT_STATUS)
            app->status = std::move(*leftovers);
        app->prepare_saving();
        return std::make_unique<Program>(std::move(app), exit_status);
    };
    std::optional<std::string> error;
    try {
        error = run_window(options, [&](platform::GuiContext& context) -> std::unique_ptr<platform::Application> {
            try {
                return make_program(context);
            } catch (const std::bad_alloc&) {
                // The window's toolkit context was in the middle of a call:
                // the window takes nothing of it apart.
                if (platform::toolkit_failed_on_this_thread()) throw;
                // Baking the fonts, reading the data file or making the
                // pages ran out on the way: nothing was written.
                refused = NO_MEMORY_TO_START;
                return nullptr;
            }
        });
    } catch (const std::bad_alloc&) {
        refused = NO_MEMORY_TO_START;
    }
    if (error || refused) {
        // Nothing ran: what the lock made goes again.
        lock.abandon();
        return {refused ? refused : error, 1};
    }
    return {std::nullopt, exit_status};
}

}  // namespace app

// Steps that act on pages and dialogs, in their fixed order: the import,
// the register scope, account deletion, purge and duplicate removal, then
// the register, account-dialog and report actions.
void App::apply_startup_requests() {
    const StartupRequests& s = startup;
    if (s.import_path) {
        // Read as if picked through "Import Quicken CSV File…".
        load_import(*s.import_path, importer::ImportSource::QuickenCsv);
        if (s.import_apply && pending_import) {
            importer::PendingImport pending = std::move(*pending_import);
            pending_import.reset();
            finish_import(std::move(pending));
        }
    }
    if (s.view && *s.view == "savings") scope = RegisterScope::kind(model::AccountKind::Savings);
    if (s.view && *s.view == "banking") scope = RegisterScope::group("Banking");
    if (s.delete_account) {
        for (const model::Account& a : ledger.accounts) {
            if (a.name == *s.delete_account) {
                delete_account = a.id;
                break;
            }
        }
    }
    if (s.purge) purge = std::make_pair(false, false);
    if (s.dedupe) find_import_duplicates();
    if (s.edit) apply_edit_request(*s.edit);
    // (the account-dialog requests go here: TESSARY_ADD)
    if (s.add && *s.add == "edit") {
        open_account_form(ledger.accounts.empty() ? std::nullopt : std::optional<uint32_t>(ledger.accounts[0].id));
    } else if (s.add && *s.add == "banking") {
        open_account_form(std::nullopt);
        account_form->pick(0);
    } else if (s.add && *s.add == "choose") {
        open_account_form(std::nullopt);
    }
    // TESSARY_REPORT: the report dialog, the report library and view.
    if (s.report) {
        const std::string& r = *s.report;
        if (r == "new") {
            new_report();
        } else if (r == "open") {
            open_report(ledger.reports.empty() ? ReportKey::standard(2) : ReportKey::saved(ledger.reports[0].id));
        } else if (r == "print") {
            open_report(ReportKey::standard(0));
            print_current();
        } else if (r == "select") {
            report_folder = Folder::All;
            selected_report = ReportKey::standard(2);
        } else if (r == "standard") {
            report_folder = Folder::All;
        }
    }
}
