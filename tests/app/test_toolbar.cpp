// The top tabs and the bottom toolbar run headless: tab clicks, the
// register's buttons and the two-click Delete.
#include <gtest/gtest.h>

#include "support/headless.hpp"
#include "test_register_fixtures.hpp"

using namespace regtest;
using testsupport::Headless;
using testsupport::TempHome;

namespace {

model::Ledger two_transactions() {
    model::Ledger l = basic_ledger();
    l.transactions.push_back(txn(1, 1, day(2026, 5, 1), "First", "Food", -1));
    l.transactions.push_back(txn(2, 1, day(2026, 5, 2), "Second", "Food", -2, model::Cleared::No, 2));
    return l;
}

// The centre of the bottom bar's button `k` (New, Edit, Split, Delete).
ImVec2 tool(const App& app, int k) {
    float top = 800 - app.toolbar_height + 4;
    return ImVec2(290 + 12 + static_cast<float>(k) * (68 + 4) + 34, top + 24);
}

// The centre of top tab `k` (Home, Reports, Budgets, Categories).
ImVec2 tab(int k) {
    const char* labels[] = {"Home", "Reports", "Budgets", "Categories"};
    float widths[4], row = 90;
    for (int i = 0; i < 4; ++i) row += widths[i] = widgets::text_size(labels[i], 14.5f, widgets::Family::Semibold).x;
    float avail = 1280 - 290 - 28;
    float x = 290 + 14 + std::round((avail - row) * 0.5f * 32) / 32;
    for (int i = 0; i < k; ++i) x += widths[i] + 30;
    return ImVec2(x + widths[k] * 0.5f, 8 + 16);
}

void click(Headless& h, App& app, ImVec2 p) {
    h.click(app, p.x, p.y);
    for (int i = 0; i < 30; ++i) h.frame(app);  // no double click with the next one
}

}  // namespace

TEST(TopTabs, AnotherTabDropsTheRowTheCurrentOneKeepsIt) {
    TempHome home;
    auto app = make(two_transactions());
    Headless h;
    h.frame(*app);
    app->new_transaction();
    app->selected_txn = 1;
    app->delete_armed = true;
    h.frame(*app);
    click(h, *app, tab(0));
    EXPECT_EQ(app->view, View::Home);
    EXPECT_FALSE(app->form);
    EXPECT_FALSE(app->delete_armed);

    app->new_transaction();  // a row that somehow stays while Home is shown
    click(h, *app, tab(0));
    EXPECT_EQ(app->view, View::Home);
    EXPECT_TRUE(app->form) << "the current tab does nothing";
    click(h, *app, tab(3));
    EXPECT_EQ(app->view, View::Categories);
    click(h, *app, tab(1));
    EXPECT_EQ(app->view, View::Reports);
    click(h, *app, tab(2));
    EXPECT_EQ(app->view, View::Budgets);
}

TEST(Toolbar, DeleteTakesTwoClicksOnTheSameSelection) {
    TempHome home;
    auto app = make(two_transactions());
    app->account = 1;
    Headless h;
    h.frame(*app);
    h.frame(*app);
    app->new_transaction();  // an open row is dropped by the deletion
    app->selected_txn = 2;
    for (int i = 0; i < 3; ++i) h.frame(*app);  // the row's payee takes the focus
    click(h, *app, tool(*app, 3));
    EXPECT_TRUE(app->delete_armed);
    EXPECT_EQ(app->ledger.transactions.size(), 2u) << "the first click only arms it";
    click(h, *app, tool(*app, 3));
    EXPECT_FALSE(app->delete_armed);
    ASSERT_EQ(app->ledger.transactions.size(), 1u) << "both sides of the transfer go, being one record";
    EXPECT_EQ(app->ledger.transactions[0].id, 1u);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_FALSE(app->form);
    EXPECT_EQ(app->status, "Transaction deleted.");

    // With nothing selected the buttons do nothing.
    click(h, *app, tool(*app, 3));
    EXPECT_FALSE(app->delete_armed);
    click(h, *app, tool(*app, 1));
    EXPECT_FALSE(app->form);
}

TEST(Toolbar, ANewSelectionDisarmsDelete) {
    TempHome home;
    auto app = make(two_transactions());
    app->account = 1;
    Headless h;
    h.frame(*app);
    app->selected_txn = 1;
    click(h, *app, tool(*app, 3));
    ASSERT_TRUE(app->delete_armed);
    // The selection moves without any of the moves that disarm on their
    // own, as a start-up request or a dialog could move it.
    app->selected_txn = 2;
    h.frame(*app);
    EXPECT_FALSE(app->delete_armed);
    click(h, *app, tool(*app, 3));
    EXPECT_TRUE(app->delete_armed);
    EXPECT_EQ(app->ledger.transactions.size(), 2u) << "one click never deletes what it wasn't armed for";

    // A click on another line disarms it as well.
    ImVec2 line = line_point(*app, 1, 3);
    click(h, *app, line);
    EXPECT_EQ(app->selected_txn, 1u);
    EXPECT_FALSE(app->delete_armed);
    // The filters leave it armed.
    click(h, *app, tool(*app, 3));
    ASSERT_TRUE(app->delete_armed);
    app->search = "First";
    h.frame(*app);
    EXPECT_TRUE(app->delete_armed);
}

TEST(Toolbar, NewEditAndSplit) {
    TempHome home;
    auto app = make(two_transactions());
    app->account = 1;
    Headless h;
    h.frame(*app);
    click(h, *app, tool(*app, 2));
    EXPECT_FALSE(app->form) << "Split is off with nothing selected and no row";
    click(h, *app, tool(*app, 0));
    ASSERT_TRUE(app->form);
    EXPECT_FALSE(app->form->mode.edit);
    app->form->target = entry::Target::category_of("Food");
    click(h, *app, tool(*app, 2));
    ASSERT_TRUE(app->form) << "Split works on a new row with nothing selected";
    EXPECT_TRUE(app->form->show_splits);
    app->form.reset();
    app->selected_txn = 1;
    click(h, *app, tool(*app, 1));
    ASSERT_TRUE(app->form);
    EXPECT_EQ(app->form->mode, entry::Mode::edit_of(1));
}
