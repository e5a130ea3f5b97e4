// The register page: its filters, the spending and income tests, the
// heading and filter band, Reconcile and Copy, and the start-up register
// requests. The table is in table.cpp, the chart in chart.cpp, the cached
// row computation in cache.cpp.
#include "app/register/page.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "app/app.hpp"
#include "model/money.hpp"
#include "model/spreadsheet.hpp"

using widgets::rgb;

// ---------------------------------------------------------------- rules

namespace reg {

// The index is not checked, so i must lie in 0 to DATE_FILTER_COUNT - 1, as the combo's loop in
// register_band keeps it. A new filter needs an entry here as well as a higher count: an array
// slot without an initialiser would silently hold the value 0.
DateFilter date_filter_menu(int i) {
    static constexpr DateFilter ORDER[DATE_FILTER_COUNT] = {DateFilter::ThisYear,   DateFilter::ThisMonth,
                                                            DateFilter::LastMonth,  DateFilter::Last30Days,
                                                            DateFilter::Last90Days, DateFilter::AllDates};
    return ORDER[i];
}

const char* label(DateFilter f) {
    switch (f) {
        case DateFilter::AllDates: return "All Dates";
        case DateFilter::ThisMonth: return "This Month";
        case DateFilter::LastMonth: return "Last Month";
        case DateFilter::Last30Days: return "Last 30 Days";
        case DateFilter::Last90Days: return "Last 90 Days";
        case DateFilter::ThisYear: return "This Year";
    }
    // Reached only by a value outside the cases above. There is no default case, so a compiler
    // that checks switches can point out an enumerator without a label.
    return "";
}

const char* label(StatusFilter f) {
    switch (f) {
        case StatusFilter::Any: return "Any Status";
        case StatusFilter::Uncleared: return "Uncleared";
        case StatusFilter::Cleared: return "Cleared";
        case StatusFilter::Reconciled: return "Reconciled";
    }
    return "";
}

const char* label(RegisterView v) {
    switch (v) {
        case RegisterView::Transactions: return "Transactions";
        case RegisterView::Spending: return "Spending";
        case RegisterView::Income: return "Income";
    }
    return "";
}

// The range is half-open and starts unbounded at both ends, so each case sets only the ends it
// needs. With today at 15 March 2024, This Month starts on 1 March and has no end, which keeps
// later-dated transactions too, while Last Month runs from 1 February up to but not including 1
// March.
DateRange date_range(DateFilter filter, model::Date today) {
    DateRange r;
    model::Date month = model::first_of_month(today);
    switch (filter) {
        case DateFilter::AllDates: break;
        case DateFilter::ThisMonth: r.from = month.days(); break;
        case DateFilter::LastMonth:
            r.from = model::add_months(month, -1).days();
            r.until = month.days();
            break;
        // The first day is included, so on 15 March 2024 this keeps everything from 14 February
        // on: today, the 30 days before it and whatever is dated later.
        case DateFilter::Last30Days: r.from = today.days() - 30; break;
        case DateFilter::Last90Days: r.from = today.days() - 90; break;
        // Unlike the month and day-count filters this one has an upper end. For 2024 it is 1
        // January plus 366 days, that is 1 January 2025, which is itself left out.
        case DateFilter::ThisYear:
            r.from = model::Date{today.year, 1, 1}.days();
            r.until = r.from + (model::is_leap_year(today.year) ? 366 : 365);
            break;
    }
    return r;
}

// Works the range out anew on each call; a loop over many transactions can call date_range once
// and test each date with contains.
bool keeps(DateFilter filter, model::Date date, model::Date today) { return date_range(filter, today).contains(date); }

bool keeps(StatusFilter filter, model::Cleared cleared) {
    switch (filter) {
        case StatusFilter::Any: return true;
        case StatusFilter::Uncleared: return cleared == model::Cleared::No;
        case StatusFilter::Cleared: return cleared == model::Cleared::Cleared;
        case StatusFilter::Reconciled: return cleared == model::Cleared::Reconciled;
    }
    return true;
}

std::string two_decimals(double amount) {
    // Whole cents exactly while a double still holds them; beyond that the
    // number has no fraction left to show.
    if (std::fabs(amount) < 1e15) {
        int64_t cents = model::whole_cents(amount);
        // Returned before any sign is written, so a tiny negative amount that comes to no cents
        // does not show as "-0.00".
        if (cents == 0) return "0.00";
        // The sign is split off before dividing because -5 / 100 is 0 in integers and would lose
        // it. For -5 cents the magnitude 5 gives 0 and 05 with "-" in front: "-0.05".
        uint64_t mag = cents < 0 ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
        return fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", mag / 100, mag % 100);
    }
    return fmt::format("{:.2f}", amount);
}

// Takes the digits of the whole units from to_chars and copies them with commas put in, so
// 1234567.891 becomes 123456789 cents and then "1,234,567.89". The longest result is 27 characters
// (sign, 18 digits, 5 commas, point and two decimals), which fits the 48 of the buffer.
size_t num_into(double amount, char (&out)[48]) {
    // The money text's rules: cents of the magnitude rounded half away from
    // zero, "-" only below -0.004, commas between groups of three.
    double c = std::round(std::fabs(amount) * 100.0);
    uint64_t cents = 0;
    // Converting a double of 2^64 or more to uint64_t is undefined, so such amounts stop at the
    // largest value. NaN is not <= 0 either, hence its own test; it leaves the cents at 0.
    if (!(c <= 0.0) && !std::isnan(c)) cents = c >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(c);
    size_t n = 0;
    if (amount < -0.004) out[n++] = '-';
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof digits, cents / 100);
    size_t len = static_cast<size_t>(res.ptr - digits);
    for (size_t i = 0; i < len; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. With 7 digits
        // that is before index 1 (6 left) and before index 4 (3 left), and never before the first
        // digit.
        if (i > 0 && (len - i) % 3 == 0) out[n++] = ',';
        out[n++] = digits[i];
    }
    out[n++] = '.';
    out[n++] = static_cast<char>('0' + (cents % 100) / 10);
    out[n++] = static_cast<char>('0' + cents % 10);
    // No terminating zero is written, so the caller must use this length and not treat the buffer
    // as a C string.
    return n;
}

std::string count_text(size_t rows, double sum) {
    return fmt::format("{} ({})", widgets::counted(rows, "item", "items"), widgets::num(sum));
}

// Every field quoted here is a text, so each also gets the apostrophe that
// keeps a spreadsheet from reading it as a formula.
std::string csv_quote(std::string_view text) {
    std::string out;
    // Room for the text, the two outer quotes and one more character; inner quotes that get
    // doubled can still make the string grow.
    out.reserve(text.size() + 3);
    out.push_back('"');
    // What the guard gives goes inside the opening quote and ahead of the text, which the loop
    // below then adds itself.
    out += model::spreadsheet_guard(text);
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

void row_band(ImDrawList* dl, ImVec2 cell_min, ImVec2 cell_max, bool highlighted, int& column, float band_left,
              float band_right, int last_column, float item_spacing) {
    if (highlighted) {
        // Each cell after the first starts its band one item spacing early, to cover the gap left
        // by the cell before it. Without that the blue line would show a stripe between columns.
        float left = column == 0 ? band_left : cell_min.x - item_spacing;
        float right = column == last_column ? band_right : cell_max.x;
        dl->AddRectFilled(ImVec2(left, cell_min.y), ImVec2(right, cell_max.y), rgb(0x2A5CA6));
    }
    // Counted on lines without the band too. The caller must set the column to 0 at the start of a
    // line and call this once per cell from left to right, or the first and last column tests
    // above go astray.
    ++column;
}

}  // namespace reg

// ---------------------------------------------------------------- spending and income

bool App::is_spending(const model::Transaction& t) const {
    // A transfer to another account is left out whatever its parts are. One that names its own
    // account goes on to the category test.
    if (t.transfer && *t.transfer != t.account) return false;
    bool found = false;
    t.for_each_part([&](std::string_view category, double) {
        // The callback has no way to end the walk, so once a part has matched the remaining calls
        // return at once.
        if (found || model::is_transfer_category(category)) return;
        if (ledger.category_kind(category) != model::CatKind::Income) found = true;
    });
    return found;
}

bool App::is_income(const model::Transaction& t) const {
    if (t.transfer && *t.transfer != t.account) return false;
    bool found = false;
    t.for_each_part([&](std::string_view category, double) {
        // Transfer categories are skipped before their kind is asked, so they can't make a
        // transaction count as income.
        if (found || model::is_transfer_category(category)) return;
        if (ledger.category_kind(category) == model::CatKind::Income) found = true;
    });
    return found;
}

// Only a plain transaction with a category is shortened to its top-level name. Transfers, splits
// and transactions without a category take the text of category_text, which depends on the account
// the row is seen from.
std::string App::chart_name(const model::Transaction& t, uint32_t account_id) const {
    if (!t.transfer && t.splits.empty() && !t.category.empty()) return std::string(model::cat_top(t.category));
    return category_text(t, account_id);
}

std::string App::part_name(std::string_view category) {
    return category.empty() ? std::string("Uncategorized") : std::string(category);
}

// ---------------------------------------------------------------- tools

void App::reconcile() {
    // Reconciling works on one account; with all accounts or a group shown there is none, and the
    // toolbar button is disabled by the same condition.
    if (!account) return;
    uint32_t a = *account;
    std::vector<size_t> changed;
    for (size_t i = 0; i < ledger.transactions.size(); ++i) {
        // Read as it is, changed only where it changes (a running save
        // keeps the old value of each transaction reached for changing).
        const model::Transaction& t = std::as_const(ledger.transactions)[i];
        if (t.touches(a) && t.cleared == model::Cleared::Cleared) {
            ledger.transactions[i].cleared = model::Cleared::Reconciled;
            changed.push_back(i);
        }
    }
    const size_t n = changed.size();
    // Only transactions marked Cleared are picked up, so a second press right after the first ends
    // here, before anything is marked as changed.
    if (n == 0) {
        status = "Nothing to reconcile: mark transactions cleared first by clicking their dots.";
        return;
    }
    // These are positions in ledger.transactions, not ids, so nothing may be inserted or removed
    // between the loop and this call.
    mark_cleared_changed(changed);
    status = fmt::format("Reconciled {}. Cleared balance {}.", widgets::counted(n, "transaction", "transactions"),
                         model::money(ledger.cleared_balance(a)));
}

// Writes the rows from shown_rows in their order, so the filters in force decide what is copied.
// The fields appended in the loop must stay in the order of the heading line.
std::string App::copy_text() {
    std::string out = "Date,Check,Payee,Category,Memo,Amount,Balance,Account\n";
    std::shared_ptr<const reg::Shown> shown = shown_rows();
    for (const reg::Row& r : shown->rows) {
        // The row holds only a position, so it must come from a list computed for the ledger as it
        // stands now.
        const model::Transaction& t = std::as_const(ledger.transactions)[r.index];
        out += model::fmt_date(t.date);
        out += ',';
        out += reg::csv_quote(t.number);
        out += ',';
        out += reg::csv_quote(t.payee);
        out += ',';
        out += reg::csv_quote(category_text(t, r.account));
        out += ',';
        out += reg::csv_quote(t.memo);
        out += ',';
        // Amount and balance go in without quotes, which works because two_decimals writes no
        // thousands separators; the commas of the on-screen number text would break them into
        // further fields.
        out += reg::two_decimals(r.amount);
        out += ',';
        out += reg::two_decimals(r.balance);
        out += ',';
        out += reg::csv_quote(ledger.account_name(r.account));
        out += '\n';
    }
    return out;
}

void App::copy_shown() {
    std::string text = copy_text();
    if (desktop.set_clipboard) desktop.set_clipboard(text);
    status = "Copied the shown transactions. Paste them into a spreadsheet.";
}

void App::register_toolbar_right() {
    // Laid out from the bar's right end: Reconcile rightmost, Copy left of it.
    float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    float y = ImGui::GetCursorScreenPos().y;
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorScreenPos(ImVec2(right - 68, y));
    widgets::Response rec = widgets::toolbar_button("##reconcile", widgets::Reconcile, "Reconcile", account.has_value(),
                                                    false);
    widgets::hover_text(rec, "Lock in every cleared transaction in this account");
    // Each button is given a step of 68. With the right end at 1000 and a spacing of 8, Reconcile
    // starts at 932 and Copy at 856.
    ImGui::SetCursorScreenPos(ImVec2(right - 68 - spacing - 68, y));
    widgets::Response copy = widgets::toolbar_button("##copy", widgets::Copy, "Copy", true, false);
    widgets::hover_text(copy, "Copy the shown transactions for a spreadsheet");
    // Clicks are acted on after both buttons are drawn, so a click can't change the state between
    // one button and the next.
    if (rec.clicked) reconcile();
    if (copy.clicked) copy_shown();
}

// ---------------------------------------------------------------- start-up requests

void App::apply_edit_request(const std::string& request) {
    std::vector<reg::Row> rows = visible_rows(true);
    auto txn = [&](const reg::Row& r) -> const model::Transaction& { return std::as_const(ledger.transactions)[r.index]; };
    if (request == "new") {
        new_transaction();
    } else if (request == "edit") {
        // The fourth visible row is the one edited, so a shorter list leaves everything as it was.
        if (rows.size() < 4) return;
        selected_txn = txn(rows[3]).id;
        edit_transaction(*selected_txn);
        reveal_open_row();
    } else if (request == "split") {
        for (const reg::Row& r : rows) {
            const model::Transaction& t = txn(r);
            // The first row that is not a transfer and has a payee is taken; the return below ends
            // the search there.
            if (t.transfer || t.payee.empty()) continue;
            selected_txn = t.id;
            selected_account = r.account;
            // The call takes no argument, so the selected transaction and account have to be set
            // before it.
            split_selected();
            reveal_open_row();
            return;
        }
    } else if (request == "select") {
        if (rows.size() < 3) return;
        selected_txn = txn(rows[2]).id;
        selected_account = rows[2].account;
    } else if (request == "select_transfer") {
        for (const reg::Row& r : rows) {
            if (!txn(r).transfer) continue;
            selected_txn = txn(r).id;
            selected_account = r.account;
            return;
        }
    }
}

// ---------------------------------------------------------------- the page

namespace {

std::string scope_label(const RegisterScope& s) {
    // If the scope is not a group it must be a kind: std::get throws for any other alternative, so
    // a new one needs its own branch here.
    if (const auto* g = std::get_if<RegisterScope::Group>(&s.value)) return g->name;
    return model::label(std::get<RegisterScope::Kind>(s.value).kind);
}


}  // namespace

App::HeadingTexts App::register_heading_texts() {
    HeadingTexts h;
    // Also null when the account's id is not in the ledger; the heading then falls back to the
    // scope or to all transactions.
    const model::Account* shown = account ? ledger.account(*account) : nullptr;
    if (shown) {
        h.title = shown->name;
        h.subtitle = fmt::format("{} account  \u00b7  cleared balance {}", model::label(shown->kind),
                                 model::money(account_cleared_balance(shown->id)));
        // The account's link gives an item id, which is looked up among the connected items. If
        // there is no link, or no item with that id, the plain subtitle stays.
        auto link = ledger.plaid.links.find(shown->id);
        if (link != ledger.plaid.links.end()) {
            for (const model::PlaidItem& item : ledger.plaid.items) {
                if (item.item_id != link->second.item_id) continue;
                std::string mask = link->second.mask.empty() ? "" : " \u2022\u2022" + link->second.mask;
                // A failed update is reported ahead of everything else, even when an earlier one
                // succeeded and left its time in last_sync.
                std::string state = item.last_error      ? std::string("last update failed")
                                    : !item.last_sync ? std::string("not updated yet")
                                                      : "updated " + *item.last_sync;
                h.subtitle = fmt::format("{}  \u00b7  Connected to {}{}  \u00b7  {}", h.subtitle, item.institution,
                                         mask, state);
                break;
            }
        }
        h.figure = account_balance(shown->id);
        h.caption = "Balance";
    } else {
        h.title = scope ? scope_label(*scope) : "All Transactions";
        size_t n = 0;
        for (const model::Account& a : ledger.accounts) {
            // The count and the total are made in the same pass, so the subtitle's number of
            // accounts matches the accounts added up.
            if (!in_scope(a)) continue;
            ++n;
            h.figure += account_balance(a.id);
        }
        h.subtitle = fmt::format("Account Group ({} {})", n, n == 1 ? "account" : "accounts");
        h.caption = "Total";
    }
    return h;
}

void App::register_heading() {
    HeadingTexts h = register_heading_texts();
    widgets::page_title(h.title, h.subtitle,
                        widgets::Figure{model::money(h.figure), h.caption, widgets::amount_colour(h.figure)});
}

// Draws the band and collects tab, scope, account and clear clicks in req, which is applied only
// after the last item is drawn. Opening another register from inside the account menu would change
// the state its loops are still reading. The date, status and search fields are edited in place,
// while the count comes from the rows fetched first.
void App::register_band() {
    std::shared_ptr<const reg::Shown> shown = shown_rows();
    BandRequests req;
    float band_left = ImGui::GetCursorScreenPos().x + 10;
    float band_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - 10;
    widgets::band([&] {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // First row: the tabs, and the search box.
        ImVec2 row = ImGui::GetCursorScreenPos();
        float x = row.x;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (RegisterView v : {RegisterView::Transactions, RegisterView::Spending, RegisterView::Income}) {
            const char* text = reg::label(v);
            ImVec2 ts = widgets::text_size(text, 14);
            ImGui::SetCursorScreenPos(ImVec2(x, row.y));
            // All three tabs use the id "##tab", so the view's value is pushed to keep their
            // clicks apart.
            ImGui::PushID(static_cast<int>(v));
            widgets::Response r = widgets::interact("##tab", ImVec2(ts.x + 20, 28));
            ImGui::PopID();
            bool current = register_view == v;
            if (current) dl->AddRectFilled(r.min, r.max, widgets::ACCENT, 4);
            else if (r.hovered) dl->AddRectFilled(r.min, r.max, rgb(0xE6E6E6), 4);
            widgets::paint_text(dl, ImVec2(r.min.x + 10, r.min.y + (28 - ts.y) * 0.5f), text, 14,
                                current ? widgets::WHITE : widgets::TEXT);
            widgets::hand_cursor_when(r);
            if (r.clicked && !current) req.tab = v;
            x = r.max.x + spacing;
        }
        float after_tabs = x - spacing;
        // The box is 320 wide and wants at least 12 more between it and the tabs' spacing. With
        // the band ending at 1000, the tabs at 300 and a spacing of 8, 692 points are free and it
        // starts at 680; ending at 600 leaves 292, so it follows the tabs at 312.
        float search_x = band_right - after_tabs - spacing >= 332 ? band_right - 320 : after_tabs + 12;
        float field_h = ImGui::GetFrameHeight();
        ImVec2 field(search_x, row.y + (28 - field_h) * 0.5f);
        ImGui::SetCursorScreenPos(field);
        ImGui::SetNextItemWidth(320);
        ImGui::InputText("##search", &search);
        if (search.empty()) {
            // The hint with a painted magnifier: the text can't hold the emoji.
            ImU32 hint = rgb(0x9A9A9E);
            float cy = field.y + field_h * 0.5f;
            float left = field.x + ImGui::GetStyle().FramePadding.x;
            widgets::draw_icon(dl, widgets::Search, ImVec2(left + 7, cy), 7, hint);
            ImVec2 hs = widgets::text_size("Search All Visible Columns", widgets::BODY);
            widgets::paint_text(dl, ImVec2(left + 18, cy - hs.y * 0.5f), "Search All Visible Columns", widgets::BODY,
                                hint);
        }
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 28));
        // Moving the cursor alone does not extend a window's content in Dear ImGui; an item has to
        // be placed there, even an empty one.
        ImGui::Dummy(ImVec2(0, 0));
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 28 + 4));

        // Second row: the three combo boxes, Clear Filters and the count.
        ImVec2 row2 = ImGui::GetCursorScreenPos();
        const float h = ImGui::GetFrameHeight();
        // Items that don't fit the band's width go on to a further line,
        // never past its edge (the smallest window is narrower than the row).
        float line_y = row2.y;
        // An item already at the line's start is never wrapped, so one wider than the band doesn't
        // leave an empty line. With a start of 10, a band end of 600 and a spacing of 8, the date
        // box ends at 230 and the account box at 478; the status box would end at 646 and moves
        // down.
        auto place = [&](float x, float w) {
            if (x > row2.x && x + w > band_right) {
                x = row2.x;
                line_y += h + 4;
            }
            ImGui::SetCursorScreenPos(ImVec2(x, line_y));
        };
        // Reads the rectangle of the last item submitted, so it must be called before anything
        // else is placed.
        auto after = [&] { return ImGui::GetItemRectMax().x + spacing; };
        place(row2.x, 220);
        if (widgets::begin_combo("##date_filter", reg::label(date_filter), 220)) {
            for (int i = 0; i < reg::DATE_FILTER_COUNT; ++i) {
                reg::DateFilter f = reg::date_filter_menu(i);
                if (ImGui::Selectable(reg::label(f), f == date_filter)) date_filter = f;
            }
            ImGui::EndCombo();
        }
        place(after(), 240);
        std::string acct_text = account ? ledger.account_name(*account)
                                : scope ? fmt::format("All {} Accounts", scope_label(*scope))
                                        : std::string("All Accounts");
        if (widgets::begin_combo("##acct_filter", acct_text, 240, 500)) {
            int id = 0;
            // An engaged request holding a default value means all accounts, while an empty one
            // means nothing was picked; apply_band_requests relies on that difference.
            if (widgets::pick_item(id++, "All Accounts", !account && !scope)) req.open.emplace();
            for (const char* group : model::ACCOUNT_GROUPS) {
                // A group whose accounts are all closed, or that has none, gets neither a
                // separator nor an entry.
                bool any = std::any_of(ledger.accounts.begin(), ledger.accounts.end(), [&](const model::Account& a) {
                    return !a.closed && std::strcmp(model::group(a.kind), group) == 0;
                });
                if (!any) continue;
                ImGui::Separator();
                RegisterScope gs = RegisterScope::group(group);
                if (widgets::pick_item(id++, fmt::format("All {} Accounts", group), !account && scope == gs))
                    req.scope = gs;
                for (model::AccountKind kind : model::ACCOUNT_KINDS) {
                    if (std::strcmp(model::group(kind), group) != 0) continue;
                    std::vector<model::Account> list = list_accounts(kind);
                    if (list.empty()) continue;
                    RegisterScope ks = RegisterScope::kind(kind);
                    if (widgets::pick_item(id++, fmt::format("  All {} Accounts", model::label(kind)),
                                           !account && scope == ks))
                        req.scope = ks;
                    for (const model::Account& a : list) {
                        // The number from id++ differs for each entry, so two accounts with the
                        // same name still pass different ids.
                        if (widgets::pick_item(id++, "      " + a.name, account == a.id)) req.open.emplace(a.id);
                    }
                }
            }
            ImGui::EndCombo();
        }
        place(after(), 160);
        if (widgets::begin_combo("##status_filter", reg::label(status_filter), 160)) {
            for (int i = 0; i < reg::STATUS_FILTER_COUNT; ++i) {
                // The loop number is cast straight to the filter, so the enumerators must run from
                // 0 to STATUS_FILTER_COUNT - 1 without gaps. The date menu goes through
                // date_filter_menu instead.
                auto f = static_cast<reg::StatusFilter>(i);
                if (ImGui::Selectable(reg::label(f), f == status_filter)) status_filter = f;
            }
            ImGui::EndCombo();
        }
        {
            ImVec2 ts = widgets::text_size("Clear Filters", 15);
            ImVec2 size(ts.x + 20, std::max(26.0f, h));
            place(after(), size.x);
            widgets::Response r = widgets::interact("##clear_filters", size);
            ImU32 fill = r.hovered ? rgb(0x52A83E) : rgb(0x5CB547);
            dl->AddRectFilled(r.min, r.max, fill, 3);
            dl->AddRect(r.min, r.max, rgb(0x4A9A38), 3, 0, 1);
            widgets::paint_text(dl, ImVec2(r.min.x + 10, r.min.y + (size.y - ts.y) * 0.5f), "Clear Filters", 15,
                                widgets::WHITE);
            widgets::hand_cursor_when(r);
            if (r.clicked) req.clear = true;
        }
        std::string count = reg::count_text(shown->rows.size(), shown->sum);
        ImVec2 cs = widgets::text_size(count, widgets::BODY);
        float cx = ImGui::GetItemRectMax().x;
        // With the band ending at 1000 and a count 120 wide, a button ending at 800 leaves 200
        // points and the count is set flush right at 880. A button ending at 900 leaves only 100,
        // so the count would end at 1032 and the test below moves it to a further line.
        float count_x = band_right - cx >= cs.x + 12 ? band_right - cs.x : cx + 12;
        if (count_x + cs.x > band_right && cx > row2.x) {
            count_x = band_right - cs.x;
            line_y += h + 4;
        }
        widgets::paint_text(dl, ImVec2(count_x, line_y + (h - cs.y) * 0.5f), count, widgets::BODY, rgb(0x505050));
        ImGui::SetCursorScreenPos(ImVec2(row.x, line_y));
        // The count is only painted and takes no space of its own, so this item claims the last
        // line, including one added by wrapping, for the band's height.
        ImGui::Dummy(ImVec2(band_right - band_left, h));
    });
    apply_band_requests(req);
}

void App::apply_band_requests(const BandRequests& req) {
    // The chart's pick belongs to the view it was made in, so it is dropped with a change of tab,
    // and below when the filters are cleared.
    if (req.tab && *req.tab != register_view) {
        register_view = *req.tab;
        chart_pick.reset();
    }
    // Clearing resets the date, the status and the search; the tab, the account and the scope stay
    // as they are.
    if (req.clear) {
        date_filter = reg::DateFilter::AllDates;
        status_filter = reg::StatusFilter::Any;
        search.clear();
        chart_pick.reset();
    }
    // A single account or All Accounts wins over a group or kind should both be set in one frame.
    if (req.open) open_register(*req.open);
    else if (req.scope) open_scope(*req.scope);
}

void App::register_page() {
    // Escape while a pop-up (a combo box, the calendar, a menu) is open closes
    // only the pop-up; otherwise it cancels the entry row.
    reg_escape_cancels = escape_pressed;
    if (escape_pressed) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // Goes up from the lowest pop-up, passing over modal windows, and closes the first other
        // one together with all that are open above it. With a modal at level 0 and a combo box at
        // level 1, the combo box closes and the modal stays.
        for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
            ImGuiWindow* w = g.OpenPopupStack[i].Window;
            if (w && (w->Flags & ImGuiWindowFlags_Modal)) continue;
            ImGui::ClosePopupToLevel(i, true);
            reg_escape_cancels = false;
            break;
        }
    }
    register_heading();
    widgets::gap(10);
    // The rows the band counts and the table shows, as they stand before
    // anything on the page changes this frame.
    std::shared_ptr<const reg::Shown> shown = shown_rows();
    register_band();
    if (register_view != RegisterView::Transactions) {
        widgets::gap(6);
        category_chart(register_view == RegisterView::Spending);
    }
    widgets::gap(4);
    // These are still the rows taken before the band, so a filter changed in this frame reaches
    // the table in the next one. The shared pointer keeps them alive even if a newer list has been
    // made since.
    register_table(shown->rows);
    // A frame that had nothing to rebuild gets the next first search,
    // Spending tab or autofill ready, a part of one index at a time; it asks
    // for another frame until they are all built, as nothing else may come.
    if (reg_cache.builds == reg_cache.seen && warm_register()) frame_ctx.request_repaint();
    // Noted last, after the warming, so that builds counted during this frame are not taken for
    // new ones in the next.
    reg_cache.seen = reg_cache.builds;
}
