// The connect dialog and the bank-connections dialog drawn in headless
// frames, and what their clicks and keys do.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <thread>

#include "app/filemenu.hpp"
#include "app/plaid_fixture.hpp"
#include "plaid/dialogs.hpp"

namespace {

using model::AccountKind;
using plaid::Choice;
using plaidtest::bank_account;
using testsupport::Headless;

// Drives the connect dialog and the bank-connections dialog through headless frames, with real
// clicks and keys at computed positions. A test puts a dialog into app->plaid, draws until its
// size has settled, then works out where a button, cell or field lies from the margins, font and
// button widths used here. A change of the dialogs' layout must therefore be carried into these
// helpers. Results are read from app->plaid, the status line and the ledger, and a job begun by a
// click needs further frames before its results show.
constexpr int ESCAPE = 256;

class BankDialogs : public plaidapp::BankJobs {
protected:
    BankDialogs() { app = make(); }

    // ImGui knows a window only once it has been drawn, so this gives null before the first frame.
    // It also keeps windows that are no longer shown, so a result alone doesn't prove that a
    // dialog is still open.
    ImGuiWindow* window(const char* name) const { return ImGui::FindWindowByName(name); }
    // The centre of the button `from_right` points in from the dialog's
    // right edge, on its bottom row.
    ImVec2 bottom_button(const char* dialog, float from_right) const {
        ImGuiWindow* w = window(dialog);
        // 26 is the side margin, 18 the bottom margin and 15 half the height of a 30-point button.
        // A dialog at (100, 50) sized 600 by 400 with from_right 85 gives x = 589 and y = 417.
        return ImVec2(w->Pos.x + w->Size.x - 26 - from_right, w->Pos.y + w->Size.y - 18 - 15);
    }
    float width_of(const char* label, const filemenu::ButtonLook& look) const {
        return filemenu::dialog_button_width(label, look);
    }
    // The label and look must be those the dialog draws with, or the clicks worked out from this
    // width miss.
    float go_width() const { return width_of("Connect and Download", filemenu::primary_look(15, ImVec2(170, 30))); }
    ImVec2 go_button() const { return bottom_button("plaid_connect", go_width() / 2); }
    ImVec2 cancel_button(const char* dialog, float right_width) const {
        const float cancel_w = width_of("Cancel", filemenu::plain_look(15, ImVec2(90, 30)));
        // Cancel lies left of the right-hand button with a gap of 14. With widths of 170 and 90
        // its centre is 170 + 14 + 45 = 229 points in from the margin.
        return bottom_button(dialog, right_width + 14 + cancel_w / 2);
    }
    // Sets the dialog directly, without a job to bring it, so a test chooses the accounts and
    // choices itself.
    void open(plaid::ConnectDialog d) {
        app->plaid.connect = std::move(d);
        h.frame(*app);
        h.frame(*app);  // a dialog opened or resized settles in two frames
        ASSERT_NE(window("plaid_connect"), nullptr);
    }
    // The centre of a cell of the grid: row 0 is the first bank account.
    ImVec2 cell(size_t row, int column) const {
        ImGuiWindow* w = window("plaid_connect");
        // The table's id is hashed within the dialog's window, and its column edges are those of
        // the last frame drawn.
        ImGuiTable* t = ImGui::TableFindByID(w->GetID("plaid_accts"));
        const float header = widgets::text_size("At the bank", widgets::BODY).y + 8;
        // A row is as high as its tallest widget, at least 22, plus 8 of padding. With a header of
        // 24 and a line of 30, the centre of row 1 is 24 + 30 + 15 = 69 points below the table's
        // top.
        const float line = std::max(22.0f, ImGui::GetFrameHeight()) + 8;
        return ImVec2((t->Columns[column].MinX + t->Columns[column].MaxX) * 0.5f,
                      t->OuterRect.Min.y + header + line * static_cast<float>(row) + line * 0.5f);
    }
    // Opens the pick list in a cell and picks its entry `entry` (counted
    // from 0; `after_separator` entries come after the list's separator).
    void pick(size_t row, int column, int entry, bool after_separator = false) {
        ImVec2 c = cell(row, column);
        h.click(*app, c.x, c.y);
        h.frame(*app);  // a list is measured in the frame after it opens
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // The dialog is itself a popup, so an open list makes two. A size of 1 means that the
        // click missed the cell.
        ASSERT_EQ(g.OpenPopupStack.Size, 2) << "the list didn't open";
        ImGuiWindow* list = g.OpenPopupStack.back().Window;
        ASSERT_NE(list, nullptr);
        const float step = g.FontSize + g.Style.ItemSpacing.y;
        // Entries are one text line plus the item spacing apart. With a font size of 15 and a
        // spacing of 4, the middle of entry 6 is 6 * 19 + 7.5 = 121.5 points below the first
        // line's top.
        float y = list->DC.CursorStartPos.y + step * static_cast<float>(entry) + g.FontSize * 0.5f;
        if (after_separator) y += 1 + g.Style.ItemSpacing.y;
        h.click(*app, list->Pos.x + list->Size.x * 0.5f, y);
    }
    // Frames until the job the dialog started is done.
    void frames_until_idle() {
        // The deadline turns a stuck job into a failed test rather than a hang.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app->plaid.busy && std::chrono::steady_clock::now() < until) {
            h.frame(*app);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(app->plaid.busy);
    }

    // Members are destroyed in reverse order, so the application goes before the headless frames
    // it was drawn in.
    Headless h;
    std::unique_ptr<App> app;
};

// The choices go with the accounts by position: the first is for the savings account, the second
// for the card.
plaid::ConnectDialog lakeside(std::vector<Choice> choices) {
    return {"item-9",
            "Lakeside",
            {bank_account("l-1", "Lakeside Savings", "7781", "depository", "savings", 900.0),
             bank_account("l-2", "Lakeside Card", "0042", "credit", "credit card", 50.0)},
            std::move(choices)};
}

TEST_F(BankDialogs, ConnectDialogCancelAndEscapeChangeNothing) {
    const model::Ledger before = app->ledger;
    open(lakeside({Choice::new_account(AccountKind::Savings), Choice::skip()}));
    ImVec2 c = cancel_button("plaid_connect", go_width());
    h.click(*app, 5, 5);  // the backdrop: nothing
    ASSERT_TRUE(app->plaid.connect);
    h.click(*app, c.x, c.y);
    EXPECT_FALSE(app->plaid.connect);
    EXPECT_EQ(app->status, plaid::NOT_CONNECTED);
    EXPECT_EQ(app->ledger, before);

    // Cleared so that the same message below can only come from Escape.
    app->status.clear();
    open(lakeside({Choice::new_account(AccountKind::Savings), Choice::skip()}));
    h.press_key(*app, ESCAPE);
    EXPECT_FALSE(app->plaid.connect);
    EXPECT_EQ(app->status, plaid::NOT_CONNECTED);
    EXPECT_EQ(app->ledger, before);
    EXPECT_FALSE(app->plaid.busy) << "nothing is downloaded";
}

TEST_F(BankDialogs, ConnectNeedsSomethingToDownload) {
    const model::Ledger before = app->ledger;
    open(lakeside({Choice::skip(), Choice::skip()}));
    ImVec2 go = go_button();
    h.click(*app, go.x, go.y);
    EXPECT_TRUE(app->plaid.connect) << "disabled with every account on Don't download";
    EXPECT_EQ(app->ledger, before);

    // No bank accounts at all: only Cancel or Escape close it.
    app->plaid.connect.reset();
    open({"item-9", "Lakeside", {}, {}});
    // The button is looked up again because a dialog without rows need not have the size of the
    // one before.
    h.click(*app, go_button().x, go_button().y);
    EXPECT_TRUE(app->plaid.connect);
    h.press_key(*app, ESCAPE);
    EXPECT_FALSE(app->plaid.connect);
}

TEST_F(BankDialogs, ConnectAndDownloadFinishesTheConnection) {
    bank.add({"item-9", "Lakeside", "[]", {}});
    open(lakeside({Choice::new_account(AccountKind::Savings), Choice::existing(3)}));
    h.click(*app, go_button().x, go_button().y);
    EXPECT_FALSE(app->plaid.connect);
    // Account 4 is the one made for the savings choice, while the card is linked to account 3,
    // which is kept.
    ASSERT_NE(app->ledger.account(4), nullptr);
    EXPECT_EQ(app->ledger.account(4)->name, "Lakeside Savings");
    EXPECT_EQ(app->ledger.plaid.links.at(4).account_id, "l-1");
    EXPECT_EQ(app->ledger.plaid.links.at(3).account_id, "l-2");
    EXPECT_EQ(app->view, View::Register);
    EXPECT_EQ(app->plaid.busy, "Updating Lakeside from the bank\u2026");
    frames_until_idle();
    // The new connection has no cursor yet, so its first sync asks with an empty one.
    EXPECT_EQ(syncs(), std::vector<std::string>{R"(/api/items/item-9/transactions/sync {"cursor":""})"});
}

TEST_F(BankDialogs, ChoosingANewAccountAgainTakesTheBanksKind) {
    open(lakeside({Choice::new_account(AccountKind::Savings), Choice::existing(3)}));
    pick(0, 3, 6);  // Kind: Loan
    ASSERT_TRUE(app->plaid.connect);
    EXPECT_EQ(app->plaid.connect->choices[0], Choice::new_account(AccountKind::Loan));
    // The kind set to Loan by hand is dropped: the bank calls this account savings, so the row
    // goes back to Savings.
    pick(0, 2, 0);  // Goes into: New account
    EXPECT_EQ(app->plaid.connect->choices[0], Choice::new_account(AccountKind::Savings));
    pick(1, 2, 1);  // Don't download
    EXPECT_EQ(app->plaid.connect->choices[1], Choice::skip());
    // The offered accounts: Checking and Savings are linked elsewhere, Cash
    // is the first one offered.
    pick(0, 2, 2, true);
    // Entry 2 is the first below the separator, since New account and Don't download are entries 0
    // and 1.
    EXPECT_EQ(app->plaid.connect->choices[0], Choice::existing(3));
}

TEST_F(BankDialogs, EscapeCancelsWhileAListIsOpen) {
    const model::Ledger before = app->ledger;
    open(lakeside({Choice::new_account(AccountKind::Savings), Choice::skip()}));
    ImVec2 c = cell(0, 2);
    h.click(*app, c.x, c.y);
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 2);
    // One press closes both the list and the dialog beneath it.
    h.press_key(*app, ESCAPE);
    EXPECT_FALSE(app->plaid.connect);
    EXPECT_EQ(app->status, plaid::NOT_CONNECTED);
    EXPECT_EQ(app->ledger, before);
}

// The server field: where it is, and the dialog's Save button.
TEST_F(BankDialogs, SettingsDialogStoresWhatWasTypedOnSave) {
    // A stored key lets the test see when it is kept and when a change of server drops it.
    app->ledger.plaid.subscriber_key = "k";
    app->plaid_open_settings();
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = window("plaid_settings");
    ASSERT_NE(w, nullptr);
    const float title = widgets::text_size("Bank Connections (Plaid)", 22).y;
    const ImVec2 field(w->Pos.x + 26 + widgets::text_size("Plaid server:", widgets::BODY).x + 12 + 200,
                       w->Pos.y + 22 + title + 10 + 5 + ImGui::GetFrameHeight() * 0.5f);
    const float save_w = width_of("Save", filemenu::primary_look(15, ImVec2(100, 30)));

    // Escape after an edit: nothing stored.
    h.click(*app, field.x, field.y);
    // Selects the whole field first, so that the typed text replaces the address instead of being
    // added to it.
    h.press_key(*app, 'A', true);
    h.type(*app, "http://typed.example");
    ASSERT_EQ(app->plaid.settings, "http://typed.example");
    h.press_key(*app, ESCAPE);
    EXPECT_FALSE(app->plaid.settings);
    EXPECT_EQ(app->ledger.plaid.server_url, server.url());
    EXPECT_EQ(app->ledger.plaid.subscriber_key, "k");

    // Cancel after an edit: nothing stored either.
    app->plaid_open_settings();
    h.frame(*app);
    h.frame(*app);
    h.click(*app, field.x, field.y);
    h.press_key(*app, 'A', true);
    h.type(*app, "http://typed.example");
    ImVec2 cancel = cancel_button("plaid_settings", save_w);
    h.click(*app, cancel.x, cancel.y);
    EXPECT_FALSE(app->plaid.settings);
    EXPECT_EQ(app->ledger.plaid.server_url, server.url());

    // Save.
    app->plaid_open_settings();
    h.frame(*app);
    h.frame(*app);
    h.click(*app, field.x, field.y);
    h.press_key(*app, 'A', true);
    // The blanks and the final slash are there to be trimmed before the address is stored.
    h.type(*app, " http://typed.example/ ");
    ImVec2 save = bottom_button("plaid_settings", save_w / 2);
    h.click(*app, save.x, save.y);
    EXPECT_FALSE(app->plaid.settings);
    EXPECT_EQ(app->ledger.plaid.server_url, "http://typed.example");
    EXPECT_EQ(app->ledger.plaid.subscriber_key, "") << "another server";
    EXPECT_EQ(app->status, plaid::SETTINGS_SAVED);
}

TEST_F(BankDialogs, SettingsDialogAddsABankFromTheServer) {
    // The ledger has no item-7, so the server's list holds a bank that can be added.
    bank.add({"item-7", "Seven", R"([{"account_id": "s", "name": "Seven Savings"}])", {}});
    app->plaid_open_settings();
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = window("plaid_settings");
    ASSERT_NE(w, nullptr);
    // The add button sits 14 points above the bottom row, at the left.
    h.click(*app, w->Pos.x + 26 + 40, w->Pos.y + w->Size.y - 18 - 30 - 14 - 15);
    EXPECT_FALSE(app->plaid.settings);
    EXPECT_EQ(app->plaid.busy, plaid::ADOPT_BUSY);
    frames_until_idle();
    ASSERT_TRUE(app->plaid.connect) << app->status;
    EXPECT_EQ(app->plaid.connect->item_id, "item-7");
    // The job's result only sets the dialog's state; a further frame is drawn so that its window
    // exists.
    h.frame(*app);
    EXPECT_NE(window("plaid_connect"), nullptr) << "the connect dialog shows";
}

}  // namespace
