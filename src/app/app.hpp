// The application state: the one owner of the ledger and of everything the
// user sees. Each page or dialog family adds its operations in its own file
// (register.cpp, entry.cpp, accounts.cpp, …); app.cpp keeps the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/accounts.hpp"
#include "app/filemenu.hpp"
#include "app/widgets.hpp"
#include "model/ledger.hpp"
#include "platform/desktop.hpp"
#include "platform/gui/window.hpp"

// The page in the central area.
enum class View : uint8_t { Home, Register, Budgets, Reports, Categories };

// The all-accounts register narrowed to an account group or kind.
struct RegisterScope {
    struct Group {
        std::string name;
        bool operator==(const Group&) const = default;
    };
    struct Kind {
        model::AccountKind kind;
        bool operator==(const Kind&) const = default;
    };
    std::variant<Group, Kind> value;

    static RegisterScope group(std::string name) { return {Group{std::move(name)}}; }
    static RegisterScope kind(model::AccountKind k) { return {Kind{k}}; }
    bool operator==(const RegisterScope&) const = default;
};

// A report of the library: a saved report's id, or the position of a
// built-in report.
struct ReportKey {
    bool builtin = false;
    uint64_t value = 0;
    static ReportKey saved(uint64_t id) { return {false, id}; }
    static ReportKey standard(uint64_t index) { return {true, index}; }
    bool operator==(const ReportKey&) const = default;
};

// The register's filters and tabs. ("register" is a keyword in C++, so the
// register's names live in `reg`.)
namespace reg {
enum class DateFilter : uint8_t { AllDates, ThisMonth, LastMonth, Last30Days, Last90Days, ThisYear };
enum class StatusFilter : uint8_t { Any, Uncleared, Cleared, Reconciled };
}  // namespace reg
enum class RegisterView : uint8_t { Transactions, Spending, Income };

// The report library's folder.
enum class Folder : uint8_t { All, Mine };

// The start-up variables that act once the state is assembled, read once
// and applied in their fixed order.
struct StartupRequests {
    std::optional<std::string> view;            // TESSARY_VIEW
    std::optional<std::string> import_path;     // QUORLY_IMPORT
    bool import_apply = false;                  // QUORLY_IMPORT_APPLY "1"
    std::optional<std::string> delete_account;  // QUORLY_DELETE_ACCOUNT
    bool purge = false;                         // QUORLY_PURGE "1"
    bool dedupe = false;                        // QUORLY_DEDUPE "1"
    std::optional<std::string> edit;            // TESSARY_EDIT
    std::optional<std::string> add;             // TESSARY_ADD
    std::optional<std::string> report;          // TESSARY_REPORT
};

// The image the renderer hands back in screenshot mode.
struct ScreenshotSlot {
    std::mutex mutex;
    std::optional<platform::CapturedImage> image;
};

// The bank-sync state of the user interface.
struct PlaidUi {
    // Present exactly while a bank job runs: the job's busy text.
    std::optional<std::string> busy;
};

// One step of the screenshot countdown: while a bank job runs the count
// holds (at most 3600 frames of waiting), then 120 counted frames bring the
// capture, asked for once.
enum class ScreenshotAction { Wait, Count, Capture };
ScreenshotAction screenshot_tick(uint32_t& frames, uint32_t& waits, bool& requested, bool busy);

struct App {
    // --- the shell ---
    model::Ledger ledger;
    View view = View::Register;
    std::string status = "Changes are saved automatically.";
    bool dirty = false;
    std::optional<RegisterScope> scope;
    std::optional<uint32_t> account;
    bool sidebar_collapsed = false;
    float top_bar_height = 61.0f;
    std::set<std::string> folded_groups;
    bool show_closed = false;
    bool delete_armed = false;
    std::optional<std::string> plaid_automation;
    std::optional<std::pair<bool, bool>> purge;  // (understood, with sample data)

    // Screenshot mode.
    std::optional<std::string> screenshot_path;
    std::shared_ptr<ScreenshotSlot> screenshot_slot = std::make_shared<ScreenshotSlot>();
    uint32_t screenshot_waits = 0;
    uint32_t screenshot_frames = 0;
    bool screenshot_requested = false;

    // Every change of the ledger goes through mark_changed(): it sets the
    // dirty flag and bumps the revision that cached page results are keyed
    // by. (A frame that finds `dirty` set treats caches as stale too.)
    uint64_t revision = 1;
    void mark_changed() {
        dirty = true;
        ++revision;
    }

    // --- the register (register.cpp) ---
    std::optional<uint64_t> selected_txn;
    std::optional<uint32_t> selected_account;
    std::string search;
    RegisterView register_view = RegisterView::Transactions;
    reg::StatusFilter status_filter = reg::StatusFilter::Any;
    reg::DateFilter date_filter = reg::DateFilter::ThisYear;
    std::optional<std::string> chart_pick;
    std::optional<uint32_t> delete_account;
    // (register fields go here)

    // --- the entry row (entry.cpp) ---
    // (entry fields go here)

    // --- accounts: the account dialog and deletion (accounts.cpp) ---
    // (account dialog fields go here)
    // The account dialog, open while a form is held.
    std::optional<accounts::AccountForm> account_form;

    // --- backup, restore, purge and the More menu (filemenu.cpp) ---
    // (filemenu fields go here)
    // The restore dialog, open while a backup waits for confirmation.
    std::optional<filemenu::PendingRestore> pending_restore;
    // Counts the times the ledger was replaced as a whole (restore, purge):
    // a dialog that sees it change while the dialogs drawn inside it ran
    // closes instead of keeping state about the old ledger.
    uint64_t ledger_replacements = 0;

    // --- reports, budgets and home ---
    std::optional<ReportKey> selected_report;
    std::optional<ReportKey> open_report;
    std::vector<ReportKey> recent_reports;
    model::Date budget_month;
    std::optional<model::Date> budget_buf_month;
    Folder report_folder = Folder::All;

    // --- bank sync ---
    PlaidUi plaid;
    bool auto_connect = false;

    // --- kept beside the state ---
    // Set when the data file must not be replaced (it couldn't be read and
    // couldn't be moved aside): why, for the refused save's message.
    std::optional<std::string> save_blocked;
    // The last frame-end save failed; closing the window retries it once.
    bool last_save_failed = false;
    StartupRequests startup;
    platform::Desktop desktop = platform::quiet_desktop();
    // Tests pin the day; otherwise the local clock.
    std::optional<model::Date> today_override;
    // The window layout's memory for the run.
    float sidebar_width = 290.0f;
    float toolbar_height = 57.0f;
    // Valid during a frame.
    bool escape_pressed = false;
    platform::GuiContext* frame_ctx = nullptr;

    App();

    model::Date today() const;
    bool in_screenshot_mode() const { return screenshot_path.has_value(); }

    // --- the frame (app.cpp) ---
    void logic(platform::Frame& frame);
    void ui(platform::Frame& frame);
    void on_close();
    void run_shortcuts();
    void draw_panels(platform::Frame& frame);
    void draw_dialogs();
    void end_of_frame_save();
    void screenshot_step(platform::Frame& frame);

    // The modal dialogs in their drawing order; each is open while its
    // field is set. `nested` draws the dialogs after it inside it.
    static constexpr int DIALOG_COUNT = 9;
    bool dialog_open(int k) const;
    void draw_dialog(int k, const std::function<void()>& nested);
    void draw_dialogs_from(int first);
    // The shared dialog frame, centred, `width` wide (0: as its content).
    bool begin_dialog(const char* id, float width);
    void end_dialog(bool still_open);

    // --- start-up (startup.cpp) ---
    void apply_startup_requests();

    // --- pages and their operations; each family keeps its own block ---
    // (register operations go here)
    // (entry operations go here)
    // (account operations go here)
    // The account dialog for an account (its details) or for a new one (its
    // kind cards).
    void open_account_form(std::optional<uint32_t> account);
    // Stores the form in the ledger, as its primary button does. False, with
    // the form's error set, when the balance is no number.
    bool save_account_form(accounts::AccountForm& form);
    // Deletes the account with its own transactions, after a safety copy;
    // reports in the status line. (`delete_account` itself is the field that
    // opens the confirmation.)
    void delete_account_now(uint32_t id);
    // The register of one account or of all accounts, as the sidebar opens
    // it.
    void show_account_register(std::optional<uint32_t> account);
    void account_dialog(const std::function<void()>& nested);
    void choose_step(accounts::AccountForm& form);
    void details_step(accounts::AccountForm& form, bool& save);
    void delete_account_dialog(const std::function<void()>& nested);
    // (filemenu operations go here)
    // The "More" menu as a pop-up anchored to the button that opens it.
    // Called every frame with the button's response (a click opens it).
    void more_menu(const widgets::Response& button);
    void run_menu_command(filemenu::MenuCommand command);
    void save_backup();
    // Asks for a backup file; opens the restore dialog when it is a ledger.
    void choose_restore();
    // Replaces the ledger with the backup after a safety copy of the current
    // one; false (status set) when refused or the copy failed.
    bool restore_from(filemenu::PendingRestore backup);
    // Erases the data folder and starts again with the sample or the starter
    // ledger; false (status set) when refused or the folder stays.
    bool purge_all(bool with_sample);
    void restore_dialog(const std::function<void()>& nested);
    void purge_dialog(const std::function<void()>& nested);
    // After the ledger was replaced as a whole: every open dialog closes and
    // nothing keeps an id of the old ledger.
    void forget_old_ledger();
    void home();
    void budget();
    void categories();
    void report_view();
    void report_library();
    void register_page();
    void sidebar();
    void sidebar_rail();
    void top_bar();
    void toolbar();

    // --- operations other pages call ---
    void print_current();
    void new_transaction();

    // --- bank sync ---
    void plaid_drain();
    void plaid_run_automation(const std::string& command);
    // New transactions of all connections (none) or of one.
    void plaid_refresh(std::optional<std::string> item_id);
    // Connects a bank, proposing `account` for its accounts.
    void plaid_connect(std::optional<uint32_t> account);
    // Forgets a connection that no link names any more.
    void plaid_forget_if_unused(const std::string& item_id);
    void plaid_open_settings();
};

namespace app {

struct HeadingResponse {
    widgets::Response row;
    bool fold_clicked = false;  // the fold chevron itself, primary button
};

// One foldable heading row of the sidebar: `open` none draws no chevron.
HeadingResponse heading_row(const char* id, std::string_view title, std::optional<double> amount,
                            std::optional<bool> open, bool selected);

// Paints a fold chevron centred on `centre`: pointing down when open.
void chevron(ImDrawList* dl, ImVec2 centre, bool open);

}  // namespace app
