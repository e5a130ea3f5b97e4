// The application state: the one owner of the ledger and of everything the
// user sees. Each page or dialog family adds its operations in its own file
// (register/page.cpp, entry.cpp, accounts.cpp, …); app.cpp keeps the frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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
#include "app/importer.hpp"
#include "app/library.hpp"
#include "app/link_window.hpp"
#include "app/widgets.hpp"
#include "model/catalogue.hpp"
#include "model/ledger.hpp"
#include "model/ledger_writer.hpp"
#include "model/reports.hpp"
#include "plaid/choices.hpp"
#include "plaid/jobs.hpp"
#include "platform/channel.hpp"
#include "model/storage.hpp"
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

// The register's filters and tabs. ("register" is a keyword in C++, so the
// register's names live in `reg`.)
namespace reg {
enum class DateFilter : uint8_t { AllDates, ThisMonth, LastMonth, Last30Days, Last90Days, ThisYear };
enum class StatusFilter : uint8_t { Any, Uncleared, Cleared, Reconciled };
}  // namespace reg
enum class RegisterView : uint8_t { Transactions, Spending, Income };

// The register's rows and chart (register/page.hpp), their caches
// (register/cache.hpp) and the entry row's form (entry.hpp).
#include "app/entry.hpp"
#include "app/register/page.hpp"
#include "app/register/cache.hpp"
// The budget, categories and home pages' requests and figures.
#include "app/budget.hpp"
#include "app/home.hpp"
#include "app/page_cache.hpp"
#include "app/report_cache.hpp"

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

// The bank-sync state of the user interface; touched only on the
// user-interface thread.
struct PlaidUi {
    // The running job's channel, from its start until its Done is applied.
    std::optional<platform::Receiver<plaid::Msg>> rx;
    // Present exactly while a bank job runs: the job's busy text.
    std::optional<std::string> busy;
    // The open connect dialog.
    std::optional<plaid::ConnectDialog> connect;
    // Accounts waiting for an opening balance from the next successful sync.
    plaid::PendingBalances pending_balances;
    // The bank-connections dialog, open while set: the address being edited.
    std::optional<std::string> settings;
    // The running job's failures, for its summary.
    std::vector<std::string> problems;
    // A refresh asked for while a job ran: of all connections (none) or one.
    std::optional<std::optional<std::string>> queued_refresh;
    // Stops the link page's server of the current connect job.
    std::shared_ptr<std::atomic<bool>> link_cancel = std::make_shared<std::atomic<bool>>(false);
    // The context of the last job started, for starting a queued refresh.
    std::optional<platform::GuiContext> ctx;
    // The account whose menu asked for the latest connection, if any.
    std::optional<uint32_t> connect_target;
    // Set by the "connect-close" automation command.
    std::optional<std::chrono::steady_clock::time_point> close_timer;
    // The running job's counts, summed over its successful syncs.
    plaid::ApplyCounts totals;
    // Something was refused because this job runs: beside the busy text the
    // status line says so until the job ends.
    bool refused = false;
    // The window showing the link page; the page opens in the browser, so
    // this stays empty.
    std::optional<LinkWindow> link_window;

    // How jobs get their thread (tests put in one that fails).
    plaid::WorkerStart start_worker = plaid::start_detached;
};

// One step of the screenshot countdown: while a bank job runs the count
// holds (at most 3600 frames of waiting), then 120 counted frames bring the
// capture, asked for once.
enum class ScreenshotAction { Wait, Count, Capture };
ScreenshotAction screenshot_tick(uint32_t& frames, uint32_t& waits, bool& requested, bool busy);

// The status line until something replaces it.
inline constexpr const char* DEFAULT_STATUS = "Changes are saved automatically.";

struct App {
    // --- the shell ---
    model::Ledger ledger;
    View view = View::Register;
    std::string status = DEFAULT_STATUS;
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
    // A change said only to be some change of the ledger (an import, a bank
    // merge, a rename, a restore). When the transactions' journal and the
    // lists beside them tell that it came to one transaction entered,
    // edited or removed, it is taken as that change (mark_txn_changed) and
    // what is kept is patched; else every kept result is stale. (A
    // reference to a transaction taken before another change was said, and
    // written after it, goes unnoted: take it again.)
    void mark_changed();
    // A change of the transactions at these positions (and of the id
    // counter) only: every transaction kept its position, new ones went at
    // the end. The frame's save then copies just those to the writer.
    void mark_transactions_changed(const std::vector<size_t>& positions) {
        before_said_change();
        dirty = true;
        ++revision;
        unsaved_changes.mark_transactions(positions);
        said_revision = revision;
        said_change(false);
    }
    // The removal of the transaction at this position alone: the others
    // after it moved down by one. The save removes it from the writer's
    // copy too, comparing none.
    void mark_transaction_removed(size_t position) {
        before_said_change();
        dirty = true;
        ++revision;
        unsaved_changes.mark_removed(position);
        said_revision = revision;
        said_change(false);
    }
    // A change of the lists beside the transactions (budgets, categories)
    // and of no transaction: the save compares those lists alone. A change
    // before it that said nothing still has everything compared.
    void mark_lists_changed() {
        if (dirty && revision != said_revision) unsaved_changes.mark_all();
        dirty = true;
        ++revision;
        unsaved_changes.mark_lists();
        said_revision = revision;
        said_change(true);
    }
    // What changed since the ledger was last handed to the writer, and the
    // revision the last change that said so left: a frame that finds the
    // dirty flag set at another revision takes anything to have changed.
    model::LedgerChanges unsaved_changes;
    uint64_t said_revision = 0;
    // The lists beside the transactions that kept results read, as they
    // stood after the last change said, when taken: a change said only to
    // be some change left them alone when they still compare equal. (The
    // bank-sync state and the id counter no kept result reads; the budgets,
    // ten years of them, only the home page's figures and the budget page's
    // month, which such a change makes again instead.)
    struct ListsSeen {
        bool taken = false;
        std::vector<model::Account> accounts;
        std::vector<model::Category> categories;
        std::vector<model::SavedReport> reports;
        bool same_as(const model::Ledger& l) const;
        void take(const model::Ledger& l);
    } lists_seen;
    // Before a change of transactions alone is said, or the frame's save:
    // code that set the dirty flag since the last change said, saying
    // nothing, may have changed the lists, and what a frame built after it
    // may have read them. The lists seen are taken again, so that a later
    // change said only to be some change is told from these.
    void before_said_change() {
        if (dirty && revision != said_revision) lists_seen.take(ledger);
    }
    // After each change said (`lists`: one that may have changed the lists
    // beside the transactions): the transactions' journal begun again, so
    // that what it tells is of the changes since, and the lists seen
    // brought up to date.
    void said_change(bool lists);
    // The frame-end save bumps the revision as well; what was built in that
    // frame after its last change is still current after it (see
    // App::reg_fresh). The revision the save left and the frame it ended.
    uint64_t saved_revision = 0;
    int saved_frame = -1;
    void note_save_bump();

    // --- the register (register/page.cpp) ---
    // A change of the cleared states of the transactions at these positions
    // and of nothing else (a dot, Reconcile): marked changed like any other,
    // but the register's rows, indexes and chart stay as they were, and the
    // cleared balances are summed again without rebuilding the rest.
    void mark_cleared_changed(const std::vector<size_t>& changed);
    // A change of the one transaction at this position and of nothing else
    // (entered, edited or deleted): marked changed like any other, while the
    // register's columns, indexes and rows are brought up to date in place.
    void mark_txn_changed(reg::Change change, size_t index);
    // A cleared dot's click: No, Cleared, Reconciled, No.
    void toggle_cleared(size_t index);
    std::optional<uint64_t> selected_txn;
    std::optional<uint32_t> selected_account;
    std::string search;
    RegisterView register_view = RegisterView::Transactions;
    reg::StatusFilter status_filter = reg::StatusFilter::Any;
    reg::DateFilter date_filter = reg::DateFilter::ThisYear;
    std::optional<std::string> chart_pick;
    std::optional<uint32_t> delete_account;
    // Results of the register and the sidebar, rebuilt only when what they
    // depend on changes.
    reg::Cache reg_cache;
    // The transaction the armed Delete button was armed for.
    std::optional<uint64_t> delete_armed_txn;
    // Whether this frame's Escape cancels the entry row (it doesn't when it
    // closed a pop-up instead).
    bool reg_escape_cancels = true;
    // What the last primary click in the register table hit, and when and
    // where. The second click of a double click acts on that and nothing
    // else: the first click may have closed the entry row and so moved
    // every line under the pointer.
    struct TableClick {
        double time = 0;
        ImVec2 pos;
        std::optional<uint64_t> dot;                        // the transaction whose dot it hit
        std::optional<std::pair<uint64_t, uint32_t>> line;  // the line it hit: id and row account
    };
    std::optional<TableClick> table_click;

    // --- the entry row (entry.cpp) ---
    // The open entry row, if any.
    std::optional<entry::TxnForm> form;

    // --- accounts: the account dialog and deletion (accounts.cpp) ---
    // (account dialog fields go here)
    // The account dialog, open while a form is held.
    std::optional<accounts::AccountForm> account_form;
    // What deleting an account would touch, counted once per change of the
    // ledger: both dialogs show it every frame.
    struct DeleteEffectCache {
        reg::Stamp stamp;
        uint32_t account = 0;
        accounts::DeleteEffect effect;
    } delete_effect_cache;

    // --- backup, restore, purge and the More menu (filemenu.cpp) ---
    // (filemenu fields go here)
    // The restore dialog, open while a backup waits for confirmation.
    std::optional<filemenu::PendingRestore> pending_restore;
    // The data files set aside in the data folder as the purge dialog last
    // listed them: when it opened, when a save's outcome came while it was
    // open (that save may have set one aside), and at its confirming click.
    // None while it is closed. Not every frame: a folder of thousands of
    // them would cost each frame a long listing.
    std::optional<std::vector<std::string>> purge_listed;
    // How many times the purge dialog listed the folder.
    uint64_t purge_listings = 0;
    // Counts the times the ledger was replaced as a whole (restore, purge):
    // a dialog that sees it change while the dialogs drawn inside it ran
    // closes instead of keeping state about the old ledger.
    uint64_t ledger_replacements = 0;

    // --- statement import and duplicate removal (importer.cpp) ---
    // The import dialog, open while an import waits for confirmation.
    std::optional<importer::PendingImport> pending_import;
    // The duplicate-removal dialog, open while it holds the ids (ascending)
    // that "Remove" takes out.
    std::optional<std::vector<uint64_t>> duplicates;

    // --- reports, budgets and home ---
    // The report selected in the library; the library's toolbar and
    // printing act on it.
    std::optional<ReportKey> selected_report;
    // The report the report view shows; while none the Reports tab shows
    // the library. (open_report() is the one way to set it.)
    std::optional<ReportKey> opened_report;
    // Set by open_report(): the view starts at the top, whatever the report
    // before it was scrolled to.
    bool report_scroll_top = false;
    // Recently Opened: newest first, no key twice, at most 12.
    std::vector<ReportKey> recent_reports;
    model::Date budget_month;
    std::optional<model::Date> budget_buf_month;
    Folder report_folder = Folder::All;
    // Kind and period of the opened report; the view's date-range choice
    // changes the period.
    model::ReportKind report_kind = model::ReportKind::BudgetVsActual;
    model::Period report_period = model::Period::ThisMonth;
    // The report library (library.cpp): its search box, the Delete pressed
    // once and the report it was pressed for (another selection disarms
    // it), and whether the kind folders show.
    std::string report_search;
    bool report_delete_armed = false;
    std::optional<ReportKey> report_delete_armed_for;
    bool standard_reports_open = true;
    // The report dialog (library_dialog.cpp), open while an editor is held.
    std::optional<ReportEditor> report_editor;

    // --- the budget and categories pages (budget.cpp) ---
    // The text of each category's budget box, as filled for the month
    // budget_buf_month (none: refilled before the page is drawn).
    std::map<std::string, std::string> budget_buf;
    // Folded parents of the category trees, shared by both pages.
    std::set<std::string> folded_categories;
    // The categories page's add form and the row being renamed (its path
    // and the text of its name field).
    std::string new_category_name;
    std::optional<std::string> new_category_parent;
    model::CatKind new_category_kind = model::CatKind::Expense;
    std::optional<std::pair<std::string, std::string>> category_rename;
    bool category_rename_focus = false;  // the name field takes the keyboard next frame
    budget::Cache budget_cache;
    // --- the home page (home.cpp) ---
    home::Cache home_cache;
    // What the figures of the home, budget and categories pages are made
    // of, kept in step with the changes that say what they changed
    // (page_cache.cpp).
    pages::Cache page_cache;
    // What the report view's sums are made of (report_cache.cpp).
    reports::Cache report_cache;

    // --- bank sync ---
    PlaidUi plaid;
    // Set by "demo-sync": the next connection is finished at once with its
    // first choices, with the context kept here.
    bool auto_connect = false;
    std::optional<platform::GuiContext> auto_connect_ctx;

    // --- kept beside the state ---
    // Set when the data file must not be replaced (it couldn't be read and
    // couldn't be moved aside): why, for the refused save's message.
    std::optional<std::string> save_blocked;
    // The last frame-end save failed (or was refused); closing the window
    // retries it.
    bool last_save_failed = false;
    // The data file as start-up read it (none: as the writer finds it when
    // it is made): a save that finds another file there keeps that one.
    std::optional<model::DataFileAtStart> data_file_version;
    // A status shown from the start (the data file set aside) until the
    // first change is saved: then the status says changes are saved again.
    std::optional<std::string> notice_until_saved;
    // The status a save kept in a rescue file said: the first save that
    // writes the data file again says changes are saved again.
    std::optional<std::string> rescue_said;
    StartupRequests startup;
    platform::Desktop desktop = platform::quiet_desktop();
    // Tests pin the day; otherwise the local clock.
    std::optional<model::Date> today_override;
    // The window layout's memory for the run.
    float sidebar_width = 290.0f;
    float toolbar_height = 57.0f;
    // Valid during a frame.
    bool escape_pressed = false;
    // The frame's GUI context, a handle that the bank jobs it starts keep.
    platform::GuiContext frame_ctx;

    App();

    model::Date today() const;
    bool in_screenshot_mode() const { return screenshot_path.has_value(); }

    // --- saving (app.cpp) ---
    // The lock of the data folder (held by a normal run of the window).
    // Before the writer, so that it outlives a write still running, which
    // looks at it.
    model::FolderLock folder_lock;
    // The ledger's writer: made at start-up, or at the first save.
    std::unique_ptr<model::LedgerWriter> writer;
    // A change that waits for the writer to finish the write before it.
    bool save_waiting = false;
    // The window stayed open once because its last save failed: the next
    // close quits without saving.
    bool close_warned = false;
    // The process's exit status once the window has closed.
    int exit_status = 0;
    // Makes the writer now, ready for the ledger: its room is made on the
    // writer's thread, beside the first frame.
    void prepare_saving();
    // The writer, made when missing, watching the folder lock.
    model::LedgerWriter& the_writer();
    // Hands the ledger over to the writer, telling it first whether the
    // data file is refused.
    void hand_over_to_writer(const model::LedgerChanges& changes);
    // The outcome of a finished write, into the status line; the write's
    // failure text, if it failed.
    std::optional<std::string> take_save_outcome();
    // Waits for the running write and takes its outcome.
    void wait_for_save();

    // --- the frame (app.cpp) ---
    void logic(platform::Frame& frame);
    void ui(platform::Frame& frame);
    // Waits for the writer and makes the last save; false keeps the window
    // open (once) because that save failed.
    bool on_close();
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
    // Draws the dialogs nested in this one; true when one of them replaced
    // the ledger (a restore or purge), which closes this one too.
    bool nested_replaces_ledger(const std::function<void()>& nested);
    // The shared dialog frame, centred, `width` wide (0: as its content).
    bool begin_dialog(const char* id, float width);
    void end_dialog(bool still_open);

    // --- start-up (startup.cpp) ---
    void apply_startup_requests();

    // --- pages and their operations; each family keeps its own block ---
    // The sidebar's operations (sidebar.cpp), shared with the register.
    void open_register(std::optional<uint32_t> account);
    void open_scope(RegisterScope scope);
    bool in_scope(const model::Account& account) const;
    std::vector<model::Account> list_accounts(model::AccountKind kind) const;
    bool has_uncleared(uint32_t account);
    std::string category_text(const model::Transaction& t, uint32_t viewing) const;
    void sidebar_header(float line_y, const std::function<void()>& contents);
    // What a click in the sidebar's list or the rail's pop-up asked for;
    // applied once the list is drawn, in a fixed order.
    struct SidebarRequests {
        std::optional<std::optional<uint32_t>> open;  // an account, or all accounts
        std::optional<std::string> fold;
        std::optional<RegisterScope> scope;
        std::optional<uint32_t> settings;
        std::optional<uint32_t> remove;
        std::optional<uint32_t> hide;
        struct Update {
            std::string item_id;
        };
        struct Stop {
            uint32_t account;
        };
        struct Connect {
            uint32_t account;
        };
        std::variant<std::monostate, Update, Stop, Connect> bank;
    };
    void apply_sidebar_requests(const SidebarRequests& req);
    // Which tab shows a transaction and the chart's name for it.
    bool is_spending(const model::Transaction& t) const;
    bool is_income(const model::Transaction& t) const;
    std::string chart_name(const model::Transaction& t, uint32_t account) const;
    static std::string part_name(std::string_view category);
    // The register's rows: oldest first before any filter, and newest first
    // after the tab, pick, date, status and search filters.
    std::vector<reg::Row> all_rows();
    std::vector<reg::Row> visible_rows(bool with_pick);
    // The same, cached (register/cache.cpp); valid until the ledger or a
    // filter changes, shared so a frame can hold them while filters change.
    std::shared_ptr<const std::vector<reg::Row>> all_rows_cached();
    std::shared_ptr<const reg::Shown> shown_rows();
    std::shared_ptr<const reg::Chart> chart_figures();
    const reg::AccountFacts& account_facts();
    // The facts built anew, and with them in the same pass the indexes the
    // register page asks for in this frame.
    void build_facts();
    const reg::CategoryIndex& category_index();
    const reg::TextIndex& text_index();
    // In a frame that rebuilt nothing, builds (a part of) one of the indexes
    // that the Spending tab, the search or the autofill would otherwise
    // build when first asked, for about IDLE_BUILD_TIME (or as far as the
    // budget goes); true when it did.
    static constexpr std::chrono::steady_clock::duration IDLE_BUILD_TIME = std::chrono::milliseconds(4);
    bool warm_register();
    bool warm_register(reg::StepBudget budget);
    // The ledger's known payees (as Ledger::known_payees), kept while the
    // ledger changes in ways that leave them as they are; whatever the idle
    // frames haven't built of them yet is built at once.
    const std::vector<std::string>& known_payees();
    double account_balance(uint32_t id);
    double account_cleared_balance(uint32_t id);
    double net_worth();
    reg::Stamp reg_stamp() const;
    bool reg_fresh(const reg::Stamp& stamp) const;
    // Builds what the register's first frame shows (the accounts' sums, the
    // rows, the shown rows) before there is any frame: start-up does it on
    // its loading thread while the window is being made. Asks nothing of the
    // toolkit; nothing else may use the application meanwhile.
    void prepare_first_frame();
    bool before_frames = false;
    // Whether a transaction has the selected id, and reg::entry_slot for the
    // open row: both kept until the ledger, the selection, the row or the
    // shown rows change.
    bool selected_txn_exists();
    reg::EntrySlot entry_slot_of(const std::vector<reg::Row>& rows, const entry::TxnForm& form);
    // The page's pieces.
    void register_heading();
    // What the heading says: title, subtitle, the figure and its caption.
    struct HeadingTexts {
        std::string title, subtitle;
        double figure = 0;
        std::string caption;
    };
    HeadingTexts register_heading_texts();
    void register_band();
    // What the filter band asked for, applied after it is drawn.
    struct BandRequests {
        std::optional<RegisterView> tab;
        bool clear = false;
        std::optional<std::optional<uint32_t>> open;  // an account, or all accounts
        std::optional<RegisterScope> scope;
    };
    void apply_band_requests(const BandRequests& req);
    void category_chart(bool spending);
    void register_table(const std::vector<reg::Row>& rows);
    // What a click in the table asked for; at most one is applied.
    struct TableRequests {
        std::optional<size_t> toggle;                         // position in Ledger.transactions
        std::optional<std::pair<uint64_t, uint32_t>> open;    // id and row account
        std::optional<std::pair<uint64_t, uint32_t>> select;  // id and row account
    };
    void apply_table_requests(const TableRequests& req);
    // The open row, opened on a line already placed, is scrolled the least
    // that shows all of it (a split transaction's lines reach below it).
    void reveal_open_row();
    void register_toolbar_left();
    void register_toolbar_right();
    // Reconcile and Copy of the bottom bar.
    void reconcile();
    std::string copy_text();
    void copy_shown();
    // TESSARY_EDIT: "new", "edit", "split", "select", "select_transfer".
    void apply_edit_request(const std::string& request);
    // The entry row (entry.cpp): opening, committing, the payee autofill.
    void edit_transaction(uint64_t id);
    void split_selected();
    bool leave_edit();
    // Nothing on success (the row then closes), else the message to show.
    std::optional<std::string> commit_form(const entry::TxnForm& form);
    // Deletes every transaction with this id (the toolbar's confirmed Delete).
    void delete_transaction(uint64_t id);
    void autofill_from_payee(entry::TxnForm& form);
    // After the table: the row's outcome applied to the form taken out of
    // `form` before the table was drawn.
    void apply_row_outcome(std::optional<entry::TxnForm> taken, entry::RowOutcome outcome);
    // The account a new row is entered in, none when no account is shown.
    std::optional<uint32_t> new_row_account() const;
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
    // accounts::delete_effect, kept until the ledger changes.
    accounts::DeleteEffect delete_effect_of(uint32_t id);
    void account_dialog(const std::function<void()>& nested);
    void choose_step(accounts::AccountForm& form);
    void details_step(accounts::AccountForm& form, bool& save);
    void delete_account_dialog(const std::function<void()>& nested);
    // (filemenu operations go here)
    // False, with the reason in the status line, when the native file
    // dialogs can't open at all (a cancelled dialog is no failure).
    bool file_dialogs_can_open();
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
    // After a purge removed the data folder and the lock file in it: the
    // lock taken again, on the folder made anew. Another window may have
    // opened the folder meanwhile: then saves are refused.
    void lock_data_folder_again(const std::string& dir);
    void restore_dialog(const std::function<void()>& nested);
    void purge_dialog(const std::function<void()>& nested);
    std::vector<std::string> list_purge_folder(const std::string& folder);
    // After the ledger was replaced as a whole: every open dialog closes and
    // nothing keeps an id of the old ledger.
    void forget_old_ledger();
    // Statement import (importer.cpp): the file dialog, then load_import.
    void choose_import(importer::ImportSource source);
    // Reads and plans the file: opens the import dialog, or says in the
    // status line why not.
    void load_import(const std::string& path, importer::ImportSource source);
    // Carries out an import after a safety copy; reports in the status line.
    void finish_import(importer::PendingImport pending);
    void import_dialog(const std::function<void()>& nested);
    // Looks for copies an import added twice: opens the duplicate-removal
    // dialog, or says there are none.
    void find_import_duplicates();
    // Removes the listed transactions after a safety copy, as "Remove" does.
    void remove_duplicates(const std::vector<uint64_t>& ids);
    void dedupe_dialog(const std::function<void()>& nested);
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

    // --- reports: the engine, the catalogue and the charts (reports.cpp) ---
    // The dates of a period as of today.
    reports::DateRange period_range(model::Period period) const;
    reports::Table report_table(model::ReportKind kind, model::Date start, model::Date end);
    // The table of a kind over a period as comma-separated text.
    std::string report_csv(model::ReportKind kind, model::Period period);
    // Income and spending from `from` through the end of its month.
    reports::MonthTotals month_totals(model::Date from) const;
    std::vector<library::Entry> all_reports() const;
    std::optional<library::Entry> report_entry(const ReportKey& key) const;
    // Makes a report the opened one and shows it; nothing for a key that
    // names no report.
    void open_report(const ReportKey& key);
    // The chart of `report_kind` over the dates.
    void report_chart(model::Date start, model::Date end);
    // --- the report view (reports.cpp) ---
    // Applies what the view's band asked for, with the frame's table (what
    // Export copies) and the subtitle the view shows (what Print prints).
    void apply_view_requests(const library::Entry& entry, const std::string& subtitle, const reports::Table& table,
                             const library::ViewRequests& req);
    // --- the report library (library.cpp) ---
    // The lines of the current folder for the current search.
    std::vector<library::Entry> folder_reports() const;
    // Saves a copy of a report under My Reports and selects it.
    void duplicate_report(const ReportKey& key);
    // Delete's second press: removes the selected saved report.
    void delete_selected_report();
    // Whether Delete is armed for the report selected now.
    bool report_delete_is_armed() const;
    void report_table_ui();
    void apply_library_requests(const library::PageRequests& req);
    void apply_report_table_requests(const library::TableRequests& req);
    // --- the report dialog (library_dialog.cpp) ---
    void new_report();
    // A saved report's dialog; nothing for a built-in or unknown report.
    void edit_report(const ReportKey& key);
    void report_dialog(const std::function<void()>& nested);
    // Stores the editor's report (a new one opens in the view).
    void commit_report(const ReportEditor& editor);
    // --- printing (print.cpp) ---
    // Writes the report as a page in the print folder and opens it in the
    // program for web pages (not in screenshot mode); the outcome goes to
    // the status line.
    void print_report(const std::string& name, const std::string& subtitle, model::ReportKind kind,
                      model::Period period);

    // --- the budget and categories pages (budget.cpp) ---
    // The budget boxes' texts for budget_month, from the ledger.
    void refill_budget_buf();
    // Whether a proper ancestor of the path is folded.
    bool cat_folded_away(std::string_view path) const;
    // The figures of the month shown and of the categories table, kept
    // until the ledger or the month changes.
    std::shared_ptr<const budget::MonthView> budget_month_view();
    std::shared_ptr<const budget::CategoryFacts> category_facts();
    void apply_budget_requests(const budget::Requests& req);
    // The add form's request: adds App.new_category_name.
    void add_category_now();
    void apply_category_requests(const budget::CategoryRequests& req);
    // --- the home page (home.cpp) ---
    std::shared_ptr<const home::Figures> home_figures();
    void apply_home_requests(const home::Requests& req);
    // --- what the three pages' figures are made of (page_cache.cpp) ---
    // Whether the parts and figures are current, taken just before a change
    // is marked; then what that change did to them.
    pages::Fresh pages_fresh(std::optional<size_t> index = std::nullopt) const;
    void pages_txn_changed(const pages::Fresh& fresh, reg::Change change, size_t index);
    void pages_cleared_changed(const pages::Fresh& fresh);
    // Marked changed like any other change, for one that changed budgets
    // only, or the category list and budgets only: the transactions' parts
    // and the register's account facts stay.
    void mark_budgets_changed();
    void mark_categories_changed();
    // Marked changed like any other change, for one of the saved reports'
    // list alone (a report saved, copied, renamed, described, given another
    // period or deleted): no kept result reads that list, so every one that
    // is current stays current, and the save compares the lists beside the
    // transactions only.
    void mark_reports_changed();
    // The parts made current; false when the register's facts don't fit the
    // transaction list (then the figures come from the records).
    bool pages_ready();
    // After pages_ready(): a month's sums, the balances at the end of a
    // day, the latest transactions and the use count of each listed
    // category.
    std::shared_ptr<const pages::MonthSums> month_sums(model::Date month);
    // --- the report view's sums (report_cache.cpp) ---
    // The positions made current; false when the register's facts or
    // category index don't fit the transaction list (then the sums come
    // from the records).
    bool reports_ready();
    // What one change did to them (called with the pages' freshness).
    void reports_txn_changed(const pages::Fresh& fresh, reg::Change change, size_t index);
    // As Ledger::actuals, reports::month_totals_each and
    // reports::balances_at_each, from the kept sums (reports::KeptSums).
    model::Totals kept_actuals(model::Date first, model::Date last);
    std::vector<reports::MonthTotals> kept_month_totals(const std::vector<model::Date>& months);
    std::vector<std::vector<double>> kept_balances(const std::vector<model::Date>& dates);
    const pages::Cache::Then& balances_then(model::Date day);
    const std::vector<home::Latest::Kept>& recent_kept();
    std::vector<uint64_t> category_uses();
    // The pages' figures made now, from the parts.
    home::Figures home_figures_now(model::Date day);
    budget::MonthView month_view_now(model::Date month);
    budget::CategoryFacts category_facts_now(model::Date month);
    // Ledger::actuals over a month.
    model::Totals month_actuals(model::Date month);

    // --- operations other pages call ---
    // Prints the opened report, else the one selected in the library.
    void print_current();
    void new_transaction();

    // --- bank sync (plaid_ui.cpp) ---
    // Applies the messages the running bank job has sent; first in every
    // frame.
    void plaid_drain();
    void plaid_run_automation(const std::string& command);
    // Starts a refresh of all connections (none) or of one, queues it while
    // a job runs, or says that nothing is connected.
    void plaid_refresh(const platform::GuiContext& ctx, std::optional<std::string> only);
    // Connects a bank, proposing `target` for its first unmatched account.
    void plaid_connect(const platform::GuiContext& ctx, std::optional<uint32_t> target);
    // Takes over a connection the server has and the ledger doesn't.
    void plaid_connect_from_server(const platform::GuiContext& ctx);
    // Refuses what can't be done while a bank job runs, saying so where
    // the user looks; false when no job runs and nothing was refused.
    bool refused_while_busy();
    // The common start of a job: refused while one runs.
    void plaid_job(const platform::GuiContext& ctx, std::string busy_text, plaid::JobBody body);
    // The first choices for a new connection's bank accounts.
    std::vector<plaid::Choice> default_choices(const std::string& item_id,
                                               const std::vector<plaid::BankAccount>& accounts) const;
    // Merges a successful sync of a connection, with the opening balances
    // that wait for it.
    void plaid_apply(const std::string& item_id, plaid::SyncResult result);
    // Carries out a connect dialog's choices in the ledger, shows the
    // register of all accounts and starts the connection's first sync.
    void plaid_finish_connect(const platform::GuiContext& ctx, plaid::ConnectDialog dialog);
    // Forgets a connection that no link names any more, here and (on a
    // thread of its own, whatever comes of it) on the server.
    void plaid_forget_if_unused(const std::string& item_id);
    // Opens the bank-connections dialog at the server address in use.
    void plaid_open_settings();
    // The connect dialog and the bank-connections dialog, and what their
    // buttons (or Escape) asked for, applied once they are drawn; a dialog
    // stays open while nothing was asked.
    void plaid_connect_dialog(const std::function<void()>& nested);
    void plaid_connect_outcome(plaid::ConnectDialog dialog, bool confirm, bool cancel);
    void plaid_settings_dialog(const std::function<void()>& nested);
    struct PlaidSettingsRequests {
        bool save = false;
        bool add = false;
        bool cancel = false;
    };
    void plaid_settings_outcome(std::string edited, const PlaidSettingsRequests& req);
    // After the ledger was replaced: nothing of bank sync keeps ids of the
    // old one.
    void plaid_forget_old_ledger();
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

// The status line's first text, as the data file was found: none when it
// was read or missing (the default status then), else what became of it.
std::optional<std::string> start_notice(const model::Loaded& loaded, bool screenshot);
// The status after a save that kept another program's version of the data
// file at `kept` (a path).
std::string changed_outside_notice(const std::string& kept);
// The status after a save that couldn't write the data file (`reason`, in
// a few words) and kept the ledger in the rescue file at `rescued` instead.
std::string rescued_notice(const std::string& reason, const std::string& rescued);
// The status at a start that finds the rescue file at `rescued` (a path),
// kept by a window that couldn't save its data file.
std::string rescue_found_notice(const std::string& rescued);
// A path as the status line names it: the home folder as "~".
std::string shown_path(const std::string& path);
// The status for leftover temporary files that Quorly didn't write, kept
// under names of their own (the last one named); none when there were none.
std::optional<std::string> leftovers_kept_notice(const std::vector<std::string>& kept);

}  // namespace app
