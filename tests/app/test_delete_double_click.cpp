// A double click on any delete button, run headless: its second click never
// arms, confirms or deletes (the two-press Deletes of the register's
// toolbar, the report library and the account dialog stay at "armed", the
// categories page and a split line's Remove delete the one row the first
// click was aimed at, not the row that slid up under the pointer); a lone
// click later still acts.
#include <gtest/gtest.h>

#include <functional>

#include "register/fixtures.hpp"
#include "test_report_fixtures.hpp"

using regtest::painted_runs;
using regtest::PaintedText;
using regtest::window_named;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

struct Case {
    const char* what;
    std::function<std::unique_ptr<App>()> make;
    // Where the button is now, read from what the last frame painted.
    std::function<std::optional<ImVec2>(const App&)> button;
    // What the button deletes, counted.
    std::function<size_t(const App&)> count;
    size_t at_start;
    size_t after_double_click;
    size_t after_lone_click;
};

// The topmost place a window painted `text`.
std::optional<ImVec2> topmost(const char* window, const std::string& text) {
    const ImGuiWindow* w = window_named(window);
    if (!w) return std::nullopt;
    std::optional<ImVec2> best;
    for (const PaintedText& t : painted_runs(w)) {
        if (t.text == text && (!best || t.centre().y < best->y)) best = t.centre();
    }
    return best;
}

model::Ledger with_two_transactions() {
    model::Ledger l = regtest::basic_ledger();
    l.transactions.push_back(regtest::txn(1, 1, regtest::day(2026, 5, 1), "First", "Food", -1));
    l.transactions.push_back(regtest::txn(2, 1, regtest::day(2026, 5, 2), "Second", "Food", -2));
    l.next_id = 3;
    return l;
}

model::Ledger with_unused_categories() {
    model::Ledger l;
    l.categories = {{"Alpha", model::CatKind::Expense},
                    {"Beta", model::CatKind::Expense},
                    {"Gamma", model::CatKind::Expense},
                    {"Delta", model::CatKind::Expense}};
    l.normalize_categories();
    return l;
}

const Case CASES[] = {
    {"the register toolbar's Delete",
     [] {
         auto app = regtest::make(with_two_transactions());
         app->selected_txn = 2;
         return app;
     },
     [](const App&) {
         if (auto p = topmost("toolbar", "Delete")) return p;
         return topmost("toolbar", "Confirm");
     },
     [](const App& a) { return a.ledger.transactions.size(); }, 2, 2, 1},
    {"the report library's Delete",
     [] {
         model::Ledger l = model::Ledger::sample({2026, 6, 15});
         l.reports = {{501, "Trips", model::ReportKind::Spending, model::Period::Last3, ""},
                      {502, "Worth", model::ReportKind::NetWorth, model::Period::Last12, ""}};
         l.next_id = 900;
         auto app = app::make_app_with(std::move(l), testsupport::env_of(), std::nullopt, platform::quiet_desktop(),
                                       model::Date{2026, 6, 15});
         app->view = View::Reports;
         app->selected_report = ReportKey::saved(502);
         return app;
     },
     [](const App&) {
         if (auto p = topmost("central", "Delete")) return p;
         return topmost("central", "Confirm Delete");
     },
     [](const App& a) { return a.ledger.reports.size(); }, 2, 2, 1},
    {"the account dialog's Delete Account",
     [] { return regtest::make(with_two_transactions(), {{"TESSARY_ADD", "edit"}}); },
     [](const App& a) -> std::optional<ImVec2> {
         if (!a.account_form) return std::nullopt;
         if (auto p = topmost("account_dialog", "Delete Account")) return p;
         return topmost("account_dialog", "Delete it and 2 transactions?");
     },
     [](const App& a) { return a.ledger.accounts.size(); }, 3, 3, 2},
    // The first click of each of these is a click: it deletes the first
    // row, and the next row's button slides under the pointer for the
    // second.
    {"a split line's Remove",
     [] {
         model::Ledger l = regtest::basic_ledger();
         model::Transaction t = regtest::txn(1, 1, regtest::day(2026, 5, 3), "Market", "", -60);
         t.splits = {{"Food", -20, ""}, {"Food", -30, ""}, {"Food", -10, ""}};
         l.transactions.push_back(t);
         l.next_id = 2;
         auto app = regtest::make(l);
         app->account = 1;
         app->selected_txn = 1;
         app->split_selected();
         return app;
     },
     [](const App&) { return topmost("##register_table", "\u2212"); },
     [](const App& a) { return a.form ? a.form->splits.size() : 0; }, 3, 2, 1},
    {"a category's Delete",
     [] {
         auto app = regtest::make(with_unused_categories());
         app->view = View::Categories;
         return app;
     },
     [](const App&) { return topmost("##categories_scroll", "Delete"); },
     [](const App& a) { return a.ledger.categories.size(); }, 4, 3, 2},
};

TEST(DeleteButtons, TheSecondClickOfADoubleClickNeverArmsConfirmsOrDeletes) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        TempHome home;
        std::unique_ptr<App> app = c.make();
        Headless h;
        reptest::frames(h, *app, 3);
        ASSERT_EQ(c.count(*app), c.at_start);
        std::optional<ImVec2> at = c.button(*app);
        ASSERT_TRUE(at);
        // Two clicks at one spot, a few frames apart: a double click.
        h.click(*app, at->x, at->y);
        h.click(*app, at->x, at->y);
        reptest::frames(h, *app, 30);
        EXPECT_EQ(c.count(*app), c.after_double_click);
        // A click of its own, after a pause.
        at = c.button(*app);
        ASSERT_TRUE(at);
        reptest::click(h, *app, *at);
        EXPECT_EQ(c.count(*app), c.after_lone_click);
    }
}

}  // namespace
