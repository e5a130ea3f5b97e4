// Screenshots of how the pages fit the window: one account's register, the
// all-accounts register, the entry row open for a new transaction and for
// a split transaction of three lines opened by a double click on the
// lowest line in view, a chart bar's hover text, the register beside an
// open list, the budget page for the current month, the one before and
// one with a long name, the categories page renaming its deepest category
// and a saved report's view, then the entry row on an existing line, the
// Spending and Income tabs (also of an account whose subtitle takes two
// lines), a split transaction opened as at start-up and the status line
// with the data file's messages, at the window size given:
//   layout_shots <folder> <yyyy-mm-dd today> <width>x<height> [ledger file]
// The demonstration ledger gets one split transaction of three lines in
// its first account, some way down the list. Exits 77 without a display, 1
// when something fails (no split transaction of three lines to open, the
// double click opened nothing).
#include <algorithm>
#include <cstring>
#include <memory>


#include "screens/shots.hpp"

namespace {

using shots::point_at;
using shots::press;
using shots::Scene;
using shots::setup;
using shots::Step;

// The first account that isn't hidden: the register of "one account".
uint32_t first_account(const App& a) {
    for (const model::Account& acc : a.ledger.accounts) {
        if (!acc.closed) return acc.id;
    }
    return 0;
}

// The register afresh: no row left open, nothing selected and no scroll
// left by the scene before.
void fresh_register(App& a, bool all) {
    a.open_register(all ? std::nullopt : std::optional<uint32_t>(first_account(a)));
    a.form.reset();
    a.selected_txn.reset();
    // Also when another page was shown last: the table keeps its scroll.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (std::strstr(w->Name, "##register_table")) ImGui::SetScrollY(w, 0);
    }
}

// Some twenty lines down the first account's register, a shop split
// between three categories.
void add_split(model::Ledger& l, bool sample) {
    if (!sample || l.accounts.empty()) return;
    const uint32_t id = l.accounts.front().id;
    std::vector<size_t> own;
    for (size_t i = 0; i < l.transactions.size(); ++i) {
        if (l.transactions[i].touches(id)) own.push_back(i);
    }
    std::stable_sort(own.begin(), own.end(),
                     [&](size_t x, size_t y) { return l.transactions[y].date < l.transactions[x].date; });
    for (size_t n = 20; n < own.size(); ++n) {
        model::Transaction& t = l.transactions[own[n]];
        if (t.transfer || t.account != id || t.amount >= 0) continue;
        const double first = std::round(t.amount * 60) / 100, second = std::round(t.amount * 25) / 100;
        t.splits = {{"Groceries", first, "food"}, {"Shopping", second, "kitchen towels"},
                    {"Health", std::round((t.amount - first - second) * 100) / 100, ""}};
        t.category.clear();
        return;
    }
}

// Scrolls the register so that a line of a transaction split three ways is
// the lowest one wholly in view, double-clicks it and checks that it
// opened with its split lines.
std::vector<Step> open_split_low(int at) {
    auto line = std::make_shared<size_t>(0);
    const auto press_on = [line](App& a, GLFWwindow* w, bool down) {
        point_at(w, regtest::line_point(a, *line, 3));
        press(w, down);
        return true;
    };
    return {
        {at,
         [line](App& a, GLFWwindow*) {
             ImGuiWindow* table = regtest::window_named("##register_table");
             if (!table) return false;
             const float view = table->InnerClipRect.Max.y - (table->Pos.y + reg::BODY_TOP);
             const std::vector<reg::Row> rows = a.visible_rows(true);
             std::optional<size_t> pick;
             for (size_t k = 0; k < rows.size(); ++k) {
                 if (a.ledger.transactions[rows[k].index].splits.size() != 3) continue;
                 pick = k;
                 if (static_cast<float>(k + 1) * reg::LINE_HEIGHT >= view) break;
             }
             if (!pick) {
                 std::fprintf(stderr, "no transaction split three ways in the register\n");
                 return false;
             }
             *line = *pick;
             ImGui::SetScrollY(table, std::max(0.0f, static_cast<float>(*pick + 1) * reg::LINE_HEIGHT - view));
             return true;
         }},
        {at + 3,
         [line](App& a, GLFWwindow* w) {
             point_at(w, regtest::line_point(a, *line, 3));
             return true;
         }},
        // Each press comes with the pointer put back on the line: a window
        // another test opens or closes on the same X server moves this
        // window's pointer to where the real one is.
        {at + 4, [=](App& a, GLFWwindow* w) { return press_on(a, w, true); }},
        {at + 5, [=](App& a, GLFWwindow* w) { return press_on(a, w, false); }},
        {at + 7, [=](App& a, GLFWwindow* w) { return press_on(a, w, true); }},
        {at + 8,
         [=](App& a, GLFWwindow* w) {
             press_on(a, w, false);
             // Away, so that no hover text covers the row.
             point_at(w, ImVec2(ImGui::GetIO().DisplaySize.x - 2, 2));
             return true;
         }},
        {at + 20,
         [](App& a, GLFWwindow*) {
             if (a.form && a.form->show_splits && a.form->splits.size() == 3) return true;
             std::fprintf(stderr, "the double click opened no split transaction\n");
             return false;
         }},
    };
}


// ---- What the narrowest window shows in its cells: the entry row's
// pickers on an existing line, the Spending and Income tabs (also of an
// account whose subtitle takes two lines), a split transaction opened as
// at start-up, and the status line with the data file's messages and the
// hints.

// The first account's subtitle grows by a bank connection's words.
void link_first_account(App& a) {
    const uint32_t id = first_account(a);
    if (a.ledger.plaid.links.count(id)) return;
    a.ledger.plaid.items.push_back({"item-layout", "First Community Credit Union", "c", "2026-06-14 09:30", {}});
    a.ledger.plaid.links[id] = {"item-layout", "acct-layout", "Everyday Checking", "4821"};
}

// A line of the register, not split and no transfer, opened for editing.
bool edit_plain_line(App& a) {
    const std::vector<reg::Row> rows = a.visible_rows(true);
    for (size_t k = 1; k < rows.size(); ++k) {
        const model::Transaction& t = a.ledger.transactions[rows[k].index];
        if (t.transfer || !t.splits.empty() || t.category.empty()) continue;
        a.selected_txn = t.id;
        a.selected_account = rows[k].account;
        a.edit_transaction(t.id);
        return a.form.has_value();
    }
    std::fprintf(stderr, "no plain line to edit\n");
    return false;
}

// The fourth line split four ways and opened as TESSARY_EDIT=edit does.
bool open_split_at_start(App& a) {
    const std::vector<reg::Row> rows = a.visible_rows(true);
    if (rows.size() < 4) return false;
    const size_t at = rows[3].index;
    model::Transaction& t = a.ledger.transactions[at];
    if (t.transfer) {
        std::fprintf(stderr, "the fourth line is a transfer\n");
        return false;
    }
    if (t.splits.empty()) {
        const double part = std::round(t.amount * 25) / 100;
        t.splits = {{"Groceries", part, ""}, {"Shopping", part, ""}, {"Health", part, ""},
                    {"Dining Out", std::round((t.amount - 3 * part) * 100) / 100, ""}};
        t.category.clear();
        a.mark_transactions_changed({at});
        // Shown, never saved: the screenshots write no data file.
        a.dirty = false;
    }
    a.apply_edit_request("edit");
    if (a.form && a.form->show_splits) return true;
    std::fprintf(stderr, "the start-up request opened no split transaction\n");
    return false;
}

void fit_scenes(std::vector<Scene>& out) {
    for (bool all : {true, false}) {
        const std::string which = all ? "all" : "account";
        out.push_back({"entry_edit_" + which + ".png",
                       {{0, [all](App& a, GLFWwindow* w) {
                             point_at(w, ImVec2(ImGui::GetIO().DisplaySize.x - 2, 2));
                             fresh_register(a, all);
                             return edit_plain_line(a);
                         }}},
                       12});
    }
    for (bool linked : {false, true}) {
        for (RegisterView tab : {RegisterView::Spending, RegisterView::Income}) {
            const std::string name = std::string(tab == RegisterView::Spending ? "spending_" : "income_") +
                                     (linked ? "linked" : "all") + ".png";
            out.push_back({name,
                           {setup([linked, tab](App& a) {
                               if (linked) link_first_account(a);
                               fresh_register(a, !linked);
                               a.register_view = tab;
                           })},
                           12});
        }
    }
    out.push_back({"startup_split.png",
                   {{0, [](App& a, GLFWwindow* w) {
                         point_at(w, ImVec2(ImGui::GetIO().DisplaySize.x - 2, 2));
                         fresh_register(a, false);
                         a.register_view = RegisterView::Transactions;
                         return open_split_at_start(a);
                     }}},
                   14});
    for (const regtest::OwnMessage& m : regtest::own_status_messages()) {
        out.push_back({"status_" + m.what + ".png",
                       {setup([text = m.text](App& a) {
                           fresh_register(a, true);
                           a.register_view = RegisterView::Transactions;
                           a.status = text;
                       })},
                       10});
    }
}

std::vector<Scene> scenes(model::Date today) {
    std::vector<Scene> out;
    for (bool all : {false, true}) {
        const std::string which = all ? "all" : "account";
        const auto open = [all](App& a) { fresh_register(a, all); };
        out.push_back({"register_" + which + ".png", {setup(open)}, 12});
        out.push_back({"entry_new_" + which + ".png",
                       {setup([open](App& a) {
                           open(a);
                           a.new_transaction();
                       })},
                       12});
        Scene split{"entry_split_" + which + ".png", {setup(open)}, 30};
        for (Step& s : open_split_low(4)) split.steps.push_back(std::move(s));
        out.push_back(std::move(split));
    }
    // A bar's hover text at the pointer, and a line beside an open list
    // without its hover shade.
    out.push_back({"hover_bar.png",
                   {setup([](App& a) { a.view = View::Home; }),
                    {4, [](App&, GLFWwindow* w) {
                         // The second bar row under the panel's title, some
                         // way along it.
                         for (const regtest::PaintedText& t : regtest::painted_runs(regtest::window_named("##home_scroll"))) {
                             if (t.text.rfind("Where the money went", 0) != 0) continue;
                             point_at(w, ImVec2(t.pos.x + 250, t.pos.y + t.height + 6 + 28 + 11));
                             return true;
                         }
                         std::fprintf(stderr, "no spending panel\n");
                         return false;
                     }}},
                   10});
    out.push_back({"list_open.png",
                   {setup([](App& a) { fresh_register(a, true); }),
                    shots::hover(4, "central", "This Year", {0, 0}, true),
                    {8, [](App& a, GLFWwindow* w) {
                         point_at(w, regtest::line_point(a, 3, 5));
                         return true;
                     }}},
                   14,
                   true});
    const model::Date month = model::first_of_month(today);
    for (int shift : {0, -1, 3}) out.push_back(shots::budget_month(model::add_months(month, shift)));

    // The categories page renaming its deepest category, and a saved
    // report's view with its Edit button.
    out.push_back({"category_rename.png",
                   {setup([](App& a) {
                       a.view = View::Categories;
                       const model::Category* deepest = nullptr;
                       for (const model::Category& c : a.ledger.categories) {
                           if (!deepest || model::cat_depth(c.name) > model::cat_depth(deepest->name)) deepest = &c;
                       }
                       if (!deepest) return;
                       a.category_rename.emplace(deepest->name, std::string(model::cat_leaf(deepest->name)));
                       a.category_rename_focus = true;
                   })},
                   10});
    out.push_back({"report_view.png",
                   {setup([](App& a) {
                       a.view = View::Reports;
                       if (a.ledger.reports.empty()) {
                           a.ledger.reports.push_back({++a.ledger.next_id, "Dining out", model::ReportKind::Spending,
                                                       model::Period::ThisMonth, ""});
                           a.mark_reports_changed();
                       }
                       a.open_report(ReportKey::saved(a.ledger.reports.front().id));
                   })},
                   10});
    fit_scenes(out);
    return out;
}

}  // namespace

// The number of scenes goes beside the images (in "scenes"), for the script
// to check that each wrote one.
int main(int argc, char** argv) {
    const auto counted = [&](model::Date today) {
        std::vector<Scene> out = scenes(today);
        if (argc > 1) {
            if (std::FILE* f = std::fopen((std::string(argv[1]) + "/scenes").c_str(), "w")) {
                std::fprintf(f, "%zu\n", out.size());
                std::fclose(f);
            }
        }
        return out;
    };
    return shots::run(argc, argv, "Layout shots", counted, add_split);
}
