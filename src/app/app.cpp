// The frame: what runs every frame and in which order, the window's panels,
// the modal dialogs, the end-of-frame save and the screenshot step.
#include "app/app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "app/clicks.hpp"
#include "app/widgets.hpp"
#include "icon/icon.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"
#include "platform/protect.hpp"

using widgets::rgb;

App::App() : budget_month(model::first_of_month(model::today())) {}

model::Date App::today() const { return today_override ? *today_override : model::today(); }

// ---------------------------------------------------------------- the frame

void App::logic(platform::Frame& frame) {
    if (!in_screenshot_mode()) return;
    frame.keep_painting_when_hidden();
    frame.request_repaint();
}

void App::ui(platform::Frame& frame) {
    frame_ctx = frame.context();
    escape_pressed = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // How the last save in the background went.
    take_save_outcome();
    // A purge dialog that closed keeps no listing for the next one.
    if (!purge) purge_listed.reset();
    // 1. Messages of the running bank job. What they changed (a dialog
    // opened, a busy text, the job's end) may take the toolkit more than
    // this frame to show: the next follows at once.
    const bool job_before = plaid.rx.has_value();
    const bool connect_before = plaid.connect.has_value();
    const std::optional<std::string> busy_before = plaid.busy;
    const uint64_t revision_before = revision;
    plaid_drain();
    if (plaid.rx.has_value() != job_before || plaid.connect.has_value() != connect_before ||
        plaid.busy != busy_before || revision != revision_before)
        frame.request_repaint();
    // 2. The bank-sync automation command, once, in the first frame.
    if (plaid_automation) {
        std::string command = std::move(*plaid_automation);
        plaid_automation.reset();
        plaid_run_automation(command);
    }
    // 3. Keyboard shortcuts.
    run_shortcuts();
    // 4-7. Panels and the page.
    draw_panels(frame);
    // The busy spinner turns on its own: its next step is drawn on time.
    if (plaid.busy) frame.request_repaint_after(widgets::spinner_wait(ImGui::GetTime()));
    // 8. Modal dialogs.
    draw_dialogs();
    // 9. Save what changed.
    end_of_frame_save();
    // 10. Screenshots.
    if (in_screenshot_mode()) screenshot_step(frame);
}

namespace {

// A shortcut that fires takes its key press: the press is made to look a
// moment old, so no widget sees it as new in this frame (a held key then
// repeats only as any held key does).
bool take_shortcut(int key) {
    ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || !ImGui::IsKeyPressed(key, false)) return false;
    io.KeysDownDuration[key] = 1e-4f;
    return true;
}

}  // namespace

void App::run_shortcuts() {
    // The command modifier is Ctrl here. Letter keys are the window
    // system's key codes, which for letters are their capitals.
    if (take_shortcut('P')) print_current();
    if (view == View::Register && take_shortcut('N')) new_transaction();
    if (take_shortcut('S')) sidebar_collapsed = !sidebar_collapsed;
}

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus;

// One panel of the window: a fixed region with its fill and inner margins.
bool begin_panel(const char* id, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 margin_lt, ImVec2 margin_rb,
                 ImGuiWindowFlags extra = 0) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin_lt);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    bool open = ImGui::Begin(id, nullptr, PANEL_FLAGS | extra);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    // The right and bottom margins: the content region stops short of them.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->ContentRegionRect.Max.x = pos.x + size.x - margin_rb.x;
    w->WorkRect.Max.x = w->ContentRegionRect.Max.x;
    w->ContentRegionRect.Max.y = pos.y + size.y - margin_rb.y;
    return open;
}

// A 1-point line along a panel's edge, in the panel's own drawing so that
// dialogs and their backdrop lie over it.
void edge_line(ImVec2 from, ImVec2 to, ImU32 colour) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRectFullScreen();
    dl->AddLine(from, to, colour, 1.0f);
    dl->PopClipRect();
}

}  // namespace

void App::draw_panels(platform::Frame& frame) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 display = io.DisplaySize;

    // The side panel runs the full height; the bars lie to its right.
    float side_w = sidebar_collapsed ? 68.0f : std::clamp(sidebar_width, 96.0f, std::max(96.0f, display.x - 200));
    const char* side_id = sidebar_collapsed ? "sidebar_rail" : "sidebar";
    begin_panel(side_id, ImVec2(0, 0), ImVec2(side_w, display.y), rgb(0xEEEEEE), ImVec2(8, 10), ImVec2(8, 10));
    if (sidebar_collapsed) sidebar_rail();
    else sidebar();
    // Its border: the panel's last column of pixels. (The toolkit centres a
    // 1-point line on a whole coordinate plus one half.)
    edge_line(ImVec2(side_w - 1, 0), ImVec2(side_w - 1, display.y), rgb(0xD4D4D4));
    ImGui::End();
    if (!sidebar_collapsed) {
        // The sidebar's right edge can be dragged.
        ImGui::SetNextWindowPos(ImVec2(side_w - 3, 0));
        ImGui::SetNextWindowSize(ImVec2(6, display.y));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("sidebar_resize", nullptr, PANEL_FLAGS | ImGuiWindowFlags_NoBackground);
        ImGui::InvisibleButton("##resize", ImVec2(6, display.y));
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsItemActive()) sidebar_width = std::max(96.0f, sidebar_width + io.MouseDelta.x);
        ImGui::End();
        ImGui::PopStyleVar();
    }

    float right_w = display.x - side_w;
    // The top bar is as high as its content, measured in the last frame.
    float top_h = top_bar_height;
    begin_panel("top", ImVec2(side_w, 0), ImVec2(right_w, top_h), rgb(0xFFFFFF), ImVec2(14, 8), ImVec2(14, 8));
    top_bar();
    float measured = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 8;
    // On a whole pixel row, which the sidebar's header line continues.
    edge_line(ImVec2(side_w, std::floor(top_h) - 1), ImVec2(display.x, std::floor(top_h) - 1), widgets::LINE);
    ImGui::End();
    // The bars are laid out with the heights the last frame measured: a
    // new height is drawn by the next frame, which follows at once.
    if (std::max(measured, 1.0f) != top_bar_height) frame.request_repaint();
    top_bar_height = std::max(measured, 1.0f);
    float toolbar_h = toolbar_height;
    float toolbar_top = display.y - toolbar_h;
    begin_panel("toolbar", ImVec2(side_w, toolbar_top), ImVec2(right_w, toolbar_h), rgb(0xFFFFFF), ImVec2(12, 4),
                ImVec2(12, 4));
    toolbar();
    float measured_toolbar = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 4;
    edge_line(ImVec2(side_w, toolbar_top), ImVec2(display.x, toolbar_top), widgets::LINE);
    ImGui::End();
    if (std::max(measured_toolbar, 1.0f) != toolbar_height) frame.request_repaint();
    toolbar_height = std::max(measured_toolbar, 1.0f);

    // The central area: the page of the view.
    begin_panel("central", ImVec2(side_w, top_h), ImVec2(right_w, toolbar_top - top_h), rgb(0xFFFFFF),
                ImVec2(18, 14), ImVec2(18, 0));
    switch (view) {
        case View::Home: home(); break;
        case View::Register: register_page(); break;
        case View::Budgets: budget(); break;
        case View::Reports:
            if (opened_report) report_view();
            else report_library();
            break;
        case View::Categories: categories(); break;
    }
    ImGui::End();

}

// ---------------------------------------------------------------- dialogs

namespace {

// Moves the commands from `first` (whose indices start at `first_index`)
// up to the last, still open one in front of the earlier ones, keeping
// every command's indices in one contiguous run in drawing order.
void move_to_front(ImDrawList* dl, int first, unsigned int first_index) {
    int end = dl->CmdBuffer.Size - 1;
    if (first <= 0 || first >= end || dl->CmdBuffer[first].IdxOffset != first_index) return;
    unsigned int end_index = dl->CmdBuffer[end].IdxOffset;
    for (int i = 0; i <= end; ++i) {
        if (dl->CmdBuffer[i].VtxOffset != dl->CmdBuffer[0].VtxOffset) return;
    }
    std::rotate(dl->IdxBuffer.begin(), dl->IdxBuffer.begin() + first_index, dl->IdxBuffer.begin() + end_index);
    ImVector<ImDrawCmd> cmds;
    for (int i = first; i < end; ++i) {
        cmds.push_back(dl->CmdBuffer[i]);
        cmds.back().IdxOffset -= first_index;
    }
    for (int i = 0; i < first; ++i) {
        cmds.push_back(dl->CmdBuffer[i]);
        cmds.back().IdxOffset += end_index - first_index;
    }
    for (int i = 0; i < end; ++i) dl->CmdBuffer[i] = cmds[i];
}

}  // namespace

bool App::begin_dialog(const char* id, float width) {
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // Modal pop-ups take the window's rounding and border, not the pop-ups'.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, rgb(0xBEBEBE));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, rgb(0xFFFFFF));
    bool open = ImGui::BeginPopupModal(id, nullptr,
                                       ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    if (open) {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        // The shadow lies under the dialog's white fill, which the toolkit
        // has already drawn: once painted, its indices and commands are
        // moved in front of everything drawn so far (the dimmed backdrop is
        // put before them when the frame ends). The list isn't split into
        // channels, so the dialog's content may split it.
        ImDrawList* dl = w->DrawList;
        if (w->Size.y > 1) {
            dl->AddDrawCmd();
            int first = dl->CmdBuffer.Size - 1;
            unsigned int first_index = static_cast<unsigned int>(dl->IdxBuffer.Size);
            dl->PushClipRectFullScreen();
            // 8 points down with a blur of 28, black at alpha 70.
            widgets::paint_shadow(dl, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), 8, 70);
            dl->PopClipRect();
            move_to_front(dl, first, first_index);
        }
    }
    return open;
}

void App::end_dialog(bool still_open) {
    if (!still_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void App::draw_dialogs() { draw_dialogs_from(0); }

bool App::nested_replaces_ledger(const std::function<void()>& nested) {
    uint64_t before = ledger_replacements;
    nested();
    return ledger_replacements != before;
}

// Open dialogs are drawn nested in their fixed order: two modals opened side
// by side would close each other.
void App::draw_dialogs_from(int first) {
    for (int k = first; k < DIALOG_COUNT; ++k) {
        if (!dialog_open(k)) continue;
        draw_dialog(k, [this, k] { draw_dialogs_from(k + 1); });
        return;
    }
}

// ---------------------------------------------------------------- saving

namespace {

constexpr const char* SAVE_FAILED = "Couldn't save your data: ";

// Before a save: when the bank-sync installation key can't be sealed for the
// file (no per-user key can be had), the save keeps the file's key as it
// was and the key stays for this run; the user is told once, with why.
void say_if_key_cant_be_sealed(App& app) {
    const std::string& key = app.ledger.plaid.subscriber_key;
    static std::set<std::string> told;
    if (key.empty() || told.count(key)) return;
    std::string why;
    if (platform::protect(key, &why)) return;
    told.insert(key);
    std::string text = fmt::format(
        "The bank-sync key couldn't be stored safely: {}. Quorly keeps using it until you quit, and your data "
        "file keeps the key it had.",
        why);
    // While a job runs the status line shows its busy text, and the job's
    // summary then replaces the status: it carries the text instead.
    if (app.plaid.busy) app.plaid.problems.push_back(std::move(text));
    else app.status = std::move(text);
}

// The writer asks for a frame whenever it is done: the frame shows a failure
// and hands over what changed meanwhile.
std::unique_ptr<model::LedgerWriter> make_writer(platform::GuiContext ctx,
                                                 const std::optional<model::DataFileAtStart>& on_disk,
                                                 const model::FolderLock& lock) {
    return std::make_unique<model::LedgerWriter>(model::data_path(), [ctx] { ctx.request_repaint(); }, on_disk,
                                                 lock.file_id());
}

}  // namespace

// The set-aside file's name comes first: in a narrow window the status
// line's last words may be cut, and the name is what the user must find.
std::optional<std::string> app::start_notice(const model::Loaded& loaded, bool screenshot) {
    if (loaded.state == model::LoadState::SetAside) {
        return fmt::format(
            "Moved aside as \"{}\": your data file couldn't be read ({}). Showing the demonstration ledger.",
            filemenu::file_name(loaded.set_aside_as), loaded.problem);
    }
    // A screenshot run never moves the file nor writes: nothing to say.
    if (loaded.state == model::LoadState::Unusable && !screenshot) {
        return fmt::format(
            "Your data file couldn't be read ({}) nor moved aside: showing the demonstration ledger, saving nothing "
            "over that file.",
            loaded.problem);
    }
    return std::nullopt;
}

std::string app::changed_outside_notice(const std::string& kept) {
    return fmt::format("Kept as \"{}\": another program's version of your data file. Yours is saved.",
                       filemenu::file_name(kept));
}

std::string app::shown_path(const std::string& path) {
    const char* home = std::getenv("HOME");
    std::string base = home ? home : "";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.size() > 1 && path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/')
        return "~" + path.substr(base.size());
    return path;
}

std::string app::rescued_notice(const std::string& reason, const std::string& rescued) {
    return fmt::format("Changes kept in {}: {}.", shown_path(rescued), reason);
}

std::string app::rescue_found_notice(const std::string& rescued) {
    return fmt::format("Your latest changes are in {}; Restore from Backup opens it.", shown_path(rescued));
}

std::optional<std::string> app::leftovers_kept_notice(const std::vector<std::string>& kept) {
    if (kept.empty()) return std::nullopt;
    // Short enough for the status area with the whole file name.
    if (kept.size() == 1)
        return fmt::format("A leftover file Quorly didn't write is kept as \"{}\".", filemenu::file_name(kept[0]));
    return fmt::format("{} leftover files Quorly didn't write are kept, the last as \"{}\".", kept.size(),
                       filemenu::file_name(kept.back()));
}

void App::prepare_saving() {
    if (writer || in_screenshot_mode()) return;
    the_writer().prepare(ledger.transactions.size());
}

model::LedgerWriter& App::the_writer() {
    if (!writer) {
        writer = make_writer(frame_ctx, data_file_version, folder_lock);
        writer->watch_lock(&folder_lock);
    }
    return *writer;
}

void App::hand_over_to_writer(const model::LedgerChanges& changes) {
    model::LedgerWriter& w = the_writer();
    std::string reason;
    if (save_blocked) {
        reason = save_blocked->starts_with("another Quorly window")
                     ? "another window has the folder"
                     : fmt::format("{} couldn't be read", filemenu::file_name(model::data_path()));
    }
    w.refuse_data_file(save_blocked, std::move(reason));
    w.hand_over(ledger, changes);
}

std::optional<std::string> App::take_save_outcome() {
    if (!writer) return std::nullopt;
    std::optional<model::LedgerWriter::Outcome> outcome = writer->take_outcome();
    if (!outcome) return std::nullopt;
    // The save may have set a file aside: an open purge dialog lists the
    // folder again.
    purge_listed.reset();
    if (outcome->error && outcome->rescued) {
        // Nothing is lost: the ledger is in the rescue file, which the
        // status names, and a close quits as after any save.
        status = app::rescued_notice(outcome->reason, *outcome->rescued);
        rescue_said = status;
        notice_until_saved.reset();
        last_save_failed = false;
        close_warned = false;
        return std::nullopt;
    }
    if (outcome->error) {
        status = SAVE_FAILED + *outcome->error;
        last_save_failed = true;
        return outcome->error;
    }
    last_save_failed = false;
    close_warned = false;
    if (rescue_said && status == *rescue_said) status = DEFAULT_STATUS;
    rescue_said.reset();
    if (auto leftovers = app::leftovers_kept_notice(outcome->leftovers_kept)) {
        if (plaid.busy) plaid.problems.push_back(std::move(*leftovers));
        else status = std::move(*leftovers);
    }
    if (outcome->kept) {
        // While a bank job runs, its summary would replace the status
        // unseen: the job carries the text instead.
        std::string text = app::changed_outside_notice(*outcome->kept);
        if (plaid.busy) plaid.problems.push_back(std::move(text));
        else status = std::move(text);
    } else if (notice_until_saved && status == *notice_until_saved) {
        // The first change is the user's own data now, and it is saved.
        status = DEFAULT_STATUS;
    }
    notice_until_saved.reset();
    return std::nullopt;
}

void App::wait_for_save() {
    if (!writer) return;
    writer->wait();
    take_save_outcome();
}

bool App::ListsSeen::same_as(const model::Ledger& l) const {
    return taken && accounts == l.accounts && categories == l.categories && reports == l.reports;
}

void App::ListsSeen::take(const model::Ledger& l) {
    // Copied only where they differ.
    if (!(accounts == l.accounts)) accounts = l.accounts;
    if (!(categories == l.categories)) categories = l.categories;
    if (!(reports == l.reports)) reports = l.reports;
    taken = true;
}

void App::said_change(bool lists) {
    if (lists || !lists_seen.taken) lists_seen.take(ledger);
    ledger.transactions.begin_journal();
}

void App::mark_changed() {
    // Set dirty at another revision than the last change said left, by code
    // that said nothing: what it did is unknown.
    const bool unsaid = dirty && revision != said_revision;
    const std::optional<model::ListJournal::Event> one = ledger.transactions.journal().one();
    if (one && !unsaid && lists_seen.same_as(ledger)) {
        using Kind = model::ListJournal::Kind;
        const reg::Change change = one->kind == Kind::Added     ? reg::Change::Entered
                                   : one->kind == Kind::Removed ? reg::Change::Deleted
                                                                : reg::Change::Edited;
        mark_txn_changed(change, one->position);
        // The budgets may have changed beside it.
        home_cache.figures.reset();
        budget_cache.month.reset();
        // What else it changed beside (the bank-sync state, the id
        // counter), the save compares.
        unsaved_changes.mark_all();
        return;
    }
    dirty = true;
    ++revision;
    unsaved_changes.mark_all();
    // Said, if only as anything: the save need not take it for code that
    // said nothing.
    said_revision = revision;
    said_change(true);
}

void App::end_of_frame_save() {
    if (dirty) {
        if (revision != said_revision) unsaved_changes.mark_all();
        before_said_change();
        dirty = false;
        ++revision;
        note_save_bump();
        if (in_screenshot_mode()) return;
        say_if_key_cant_be_sealed(*this);
        save_waiting = true;
    }
    if (!save_waiting) return;
    // While the writer writes, changes wait and then go in one write of the
    // newest ledger; its end asks for the frame that hands them over. A
    // refused data file (until a restore or purge) sends it to the rescue
    // file.
    if (the_writer().busy()) return;
    hand_over_to_writer(unsaved_changes);
    unsaved_changes.clear();
    save_waiting = false;
}

bool App::on_close() {
    if (in_screenshot_mode()) {
        // Asked to end before the capture (which ends the program itself):
        // no image was written.
        std::fprintf(stderr, "could not save screenshot: the window was closed before the capture\n");
        exit_status = 1;
        return true;
    }
    wait_for_save();
    if (dirty) end_of_frame_save();
    wait_for_save();
    if (!save_waiting && !last_save_failed) return true;
    // What didn't reach the file yet is written now, or tried once more,
    // by the writer, which keeps a file another program wrote there (or
    // the ledger in a rescue file where the data file can't be written).
    model::LedgerChanges anything;
    anything.mark_all();
    hand_over_to_writer(anything);
    unsaved_changes.clear();
    writer->wait();
    std::optional<std::string> err = take_save_outcome();
    save_waiting = false;
    if (!err) {
        last_save_failed = false;
        return true;
    }
    last_save_failed = true;
    if (close_warned) {
        std::fprintf(stderr, "%s%s\n", SAVE_FAILED, err->c_str());
        exit_status = 1;
        return true;
    }
    close_warned = true;
    status = fmt::format("{}{}. Close again to quit without saving.", SAVE_FAILED, *err);
    return false;
}

// ---------------------------------------------------------------- screenshots

ScreenshotAction screenshot_tick(uint32_t& frames, uint32_t& waits, bool& requested, bool busy) {
    if (busy && frames < 3600) {
        if (frames == 0) frames = 1;
        ++waits;
        if (waits < 3600) return ScreenshotAction::Wait;
    }
    ++frames;
    if (frames >= 120 && !requested) {
        requested = true;
        return ScreenshotAction::Capture;
    }
    return ScreenshotAction::Count;
}

void App::screenshot_step(platform::Frame& frame) {
    ScreenshotAction action =
        screenshot_tick(screenshot_frames, screenshot_waits, screenshot_requested, plaid.busy.has_value());
    frame.request_repaint();
    if (action == ScreenshotAction::Wait) return;
    if (action == ScreenshotAction::Capture) {
        std::shared_ptr<ScreenshotSlot> slot = screenshot_slot;
        frame.request_capture([slot](platform::CapturedImage img) {
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->image = std::move(img);
        });
    }
    std::optional<platform::CapturedImage> image;
    {
        std::lock_guard<std::mutex> lock(screenshot_slot->mutex);
        image = std::move(screenshot_slot->image);
        screenshot_slot->image.reset();
    }
    if (!image) return;
    std::fflush(stdout);
    if (image->rgba.size() < static_cast<size_t>(image->width) * image->height * 4) std::_Exit(1);
    icon::Image out{image->width, image->height, std::move(image->rgba)};
    std::string err = icon::write_image_error(*screenshot_path, out);
    if (!err.empty()) {
        std::fprintf(stderr, "could not save screenshot: %s\n", err.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::_Exit(0);
}

// ---------------------------------------------------------------- rows

void app::chevron(ImDrawList* dl, ImVec2 c, bool open) {
    ImU32 col = rgb(0x5A5A5A);
    if (open) {
        dl->AddLine(ImVec2(c.x - 4, c.y - 2), ImVec2(c.x, c.y + 2), col, 1.5f);
        dl->AddLine(ImVec2(c.x, c.y + 2), ImVec2(c.x + 4, c.y - 2), col, 1.5f);
    } else {
        dl->AddLine(ImVec2(c.x - 2, c.y - 4), ImVec2(c.x + 2, c.y), col, 1.5f);
        dl->AddLine(ImVec2(c.x + 2, c.y), ImVec2(c.x - 2, c.y + 4), col, 1.5f);
    }
}

app::HeadingResponse app::heading_row(const char* id, std::string_view title, std::optional<double> amount,
                                      std::optional<bool> open, bool selected) {
    HeadingResponse out;
    float w = ImGui::GetContentRegionAvail().x;
    float h = open ? 25.0f : 22.0f;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    bool fold_clicked = false;
    bool fold_hovered = false;
    if (open) {
        // The fold chevron is a click area of its own over the row's left end.
        ImGui::SetCursorScreenPos(pos);
        fold_clicked = ImGui::InvisibleButton("##fold", ImVec2(18, h));
        fold_hovered = ImGui::IsItemHovered();
        ImGui::SetCursorScreenPos(pos);
    }
    out.row = widgets::interact("##row", ImVec2(w, h));
    ImGui::PopID();
    if (fold_clicked) out.row.clicked = false;
    if (fold_hovered) out.row.hovered = false;
    out.fold_clicked = fold_clicked;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected) dl->AddRectFilled(out.row.min, out.row.max, rgb(0xDADADA), 5);
    else if (out.row.hovered) dl->AddRectFilled(out.row.min, out.row.max, rgb(0xE4E4E4), 5);
    float cy = (out.row.min.y + out.row.max.y) * 0.5f;
    float size = open ? 14.0f : 13.5f;
    ImU32 colour = open ? widgets::HEADING : (selected ? widgets::HEADING : rgb(0x6E6E6E));
    float x = out.row.min.x + (open ? 18.0f : 14.0f);
    if (open) chevron(dl, ImVec2(out.row.min.x + 7, cy), *open);
    float right = out.row.max.x - 6;
    if (amount) {
        std::string m = widgets::money_whole(*amount);
        ImVec2 ms = widgets::text_size(m, size, widgets::Family::Semibold);
        widgets::paint_text(dl, ImVec2(right - ms.x, cy - ms.y * 0.5f), m, size, widgets::amount_colour(*amount),
                            widgets::Family::Semibold);
        right -= ms.x + 8;
    }
    std::string shown = widgets::ellipsize(title, std::max(right - x, 20.0f), size, widgets::Family::Semibold);
    ImVec2 ts = widgets::text_size(shown, size, widgets::Family::Semibold);
    widgets::paint_text(dl, ImVec2(x, cy - ts.y * 0.5f), shown, size, colour, widgets::Family::Semibold);
    if (out.row.hovered || fold_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return out;
}

// ---------------------------------------------------------------- dialog table

// Open while their fields are set, in this order: the account dialog, the
// report dialog, restore, purge, the two bank dialogs, import, duplicate
// removal and account deletion. Each family adds its dialog here as it
// arrives.
bool App::dialog_open(int k) const {
    switch (k) {
        case 0: return account_form.has_value();
        case 1: return report_editor.has_value();
        case 2: return pending_restore.has_value();
        case 3: return purge.has_value();
        case 4: return plaid.connect.has_value();
        case 5: return plaid.settings.has_value();
        case 6: return pending_import.has_value();
        case 7: return duplicates.has_value();
        case 8: return delete_account.has_value();
        default: return false;
    }
}

void App::draw_dialog(int k, const std::function<void()>& nested) {
    switch (k) {
        case 0: account_dialog(nested); return;
        case 1: report_dialog(nested); return;
        case 2: restore_dialog(nested); return;
        case 3: purge_dialog(nested); return;
        case 4: plaid_connect_dialog(nested); return;
        case 5: plaid_settings_dialog(nested); return;
        case 6: import_dialog(nested); return;
        case 7: dedupe_dialog(nested); return;
        case 8: delete_account_dialog(nested); return;
        default: nested(); return;
    }
}
