// The account dialog's save rules and its two steps, run headless.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <map>

#include "app/accounts.hpp"
#include "app/startup.hpp"
#include "support/headless.hpp"

using testsupport::Headless;
using testsupport::TempHome;
using model::AccountKind;

namespace {

// A fixed today, so the default opening date and the fallback for an impossible date can be
// compared exactly.
constexpr model::Date TODAY{2026, 6, 15};

using testsupport::env_of;

// The ids run 1, 7, 3, so the highest is neither last nor equal to the count plus one: a new
// account must get 8, which tells a search for the highest id apart from simpler guesses. Tests
// also rely on the order: account 1 is first, and the closed loan is last.
model::Ledger three_accounts() {
    model::Ledger l;
    l.accounts.push_back({1, "Checking", AccountKind::Checking, 100, {2026, 1, 1}, false});
    // A card in credit: the bank owes the user 20.
    l.accounts.push_back({7, "Card", AccountKind::CreditCard, 20, {2026, 1, 1}, false});
    l.accounts.push_back({3, "Old Loan", AccountKind::Loan, -900, {2025, 5, 1}, true});
    // All twelve belong to account 1. The edit test expects them all to survive, and the delete
    // test expects this count in the button's label.
    for (uint64_t i = 1; i <= 12; ++i) {
        l.transactions.push_back({i, 1, {2026, 2, 1}, "", "Shop", "Food", "", -5.0, model::Cleared::No, {}, {}});
    }
    // Equals the highest transaction id. Account ids don't come from it: the next account is
    // expected to get 8, not 13.
    l.next_id = 12;
    return l;
}

// The map plays the part of the environment variables read at startup. A form that TESSARY_ADD
// opens is made inside make_app_with, before today_override is set, so a test that needs TODAY in
// a form should open it after this returns.
std::unique_ptr<App> make(model::Ledger l = three_accounts(), std::map<std::string, std::string> vars = {}) {
    auto app = app::make_app_with(std::move(l), env_of(std::move(vars)), std::nullopt);
    app->today_override = TODAY;
    return app;
}

// A new-account form at its details, with the card picked.
accounts::AccountForm details(int card, std::string name, std::string balance) {
    // pick sets the card, the kind and step 1. A test that wants another kind must set it after
    // this returns, or pick's choice stands.
    accounts::AccountForm f = accounts::new_form(TODAY);
    f.pick(card);
    f.name = std::move(name);
    f.balance = std::move(balance);
    return f;
}

// Null until a frame has created the window. Position and size are those of the latest frame, so
// run frames before reading them, and again after the dialog changes step.
ImGuiWindow* dialog_window() { return ImGui::FindWindowByName("account_dialog"); }

// The centre of the n-th button from the right in the footer band.
ImVec2 footer_button_from_right(float offset_from_right) {
    // The argument is a distance in points from the window's right edge to the button's centre,
    // not a button's index. The footer's buttons are centred 31 above the bottom edge. The window
    // must already exist.
    ImGuiWindow* w = dialog_window();
    return ImVec2(w->Pos.x + w->Size.x - offset_from_right, w->Pos.y + w->Size.y - 31);
}

}  // namespace

TEST(AccountForm, NewAccountsStoreTheTypedBalanceOwedAmountsNegative) {
    struct Case {
        int card;
        AccountKind kind;
        const char* balance;
        double stored;
    };
    // Owing kinds store minus the magnitude, so "500" and "-500" both give -500, while other kinds
    // keep the typed sign. Blank counts as zero; spaces, the dollar sign and commas are ignored;
    // 12.345 is rounded to cents, 12.35.
    const Case cases[] = {
        {0, AccountKind::Checking, "", 0.0},
        {0, AccountKind::Checking, "$1,250.00", 1250.0},
        {0, AccountKind::Savings, "-75.5", -75.5},
        {0, AccountKind::Cash, " 12.345 ", 12.35},
        {1, AccountKind::CreditCard, "500", -500.0},
        {1, AccountKind::CreditCard, "-500", -500.0},
        {1, AccountKind::CreditCard, "", 0.0},
        {3, AccountKind::Loan, "$120,000", -120000.0},
        {3, AccountKind::Asset, "250000", 250000.0},
    };
    for (const Case& c : cases) {
        auto app = make();
        accounts::AccountForm f = details(c.card, "New", c.balance);
        // Set after picking, because card 3 starts on Asset and the Loan row would otherwise be
        // saved as one.
        f.kind = c.kind;
        ASSERT_TRUE(app->save_account_form(f)) << c.balance;
        const model::Account& a = app->ledger.accounts.back();
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_DOUBLE_EQ(a.opening_balance, c.stored) << c.balance;
        // Negating a blank card balance would give -0.0, which compares equal to 0.0 and so passes
        // the check above. Only the sign bit shows the difference.
        EXPECT_FALSE(std::signbit(a.opening_balance) && a.opening_balance == 0) << "no -0.0 for " << c.balance;
    }
}

// The round trip for an owing kind: "500" is stored as -500, and opening the account negates it
// again to show "500.00".
TEST(AccountForm, OwedAmountsShowPositiveWhenOpenedAgain) {
    auto app = make();
    accounts::AccountForm f = details(1, "Visa", "500");
    ASSERT_TRUE(app->save_account_form(f));
    uint32_t id = app->ledger.accounts.back().id;
    app->open_account_form(id);
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->balance, "500.00");
    EXPECT_EQ(app->account_form->card, "Credit Cards");
    // An existing account opens straight at its details, without the card choice of step 0.
    EXPECT_EQ(app->account_form->step, 1);
    EXPECT_EQ(app->account_form->editing, id);
}

// A name of only spaces and tabs counts as blank. The default follows the kind, and isn't always
// the enumerator's word: Investment gives "Brokerage".
TEST(AccountForm, BlankNameTakesTheKindsDisplayName) {
    const std::pair<AccountKind, const char*> cases[] = {
        {AccountKind::Checking, "Checking"}, {AccountKind::Savings, "Savings"}, {AccountKind::Cash, "Cash"},
        {AccountKind::CreditCard, "Credit Card"}, {AccountKind::Investment, "Brokerage"},
        {AccountKind::Asset, "Asset"}, {AccountKind::Loan, "Loan"},
    };
    for (auto [kind, name] : cases) {
        auto app = make();
        accounts::AccountForm f = details(0, " \t ", "");
        // The card stays the one picked by details, even for a Loan or an Investment. Saving goes
        // by the form's kind and doesn't check that the card offers it.
        f.kind = kind;
        ASSERT_TRUE(app->save_account_form(f));
        EXPECT_EQ(app->ledger.accounts.back().name, name);
    }
    auto app = make();
    accounts::AccountForm f = details(0, "  Rainy Day  ", "");
    ASSERT_TRUE(app->save_account_form(f));
    EXPECT_EQ(app->ledger.accounts.back().name, "Rainy Day") << "trimmed";
}

TEST(AccountForm, NewAccountTakesTheNextIdAndShowsItsRegister) {
    auto app = make();
    // View, scope and selection start away from what a save should leave, so the checks below fail
    // if any of them isn't reset.
    app->view = View::Reports;
    app->scope = RegisterScope::group("Banking");
    app->selected_txn = 4;
    uint64_t rev = app->revision;
    accounts::AccountForm f = details(0, "Travel", "10");
    ASSERT_TRUE(app->save_account_form(f));
    const model::Account& a = app->ledger.accounts.back();
    EXPECT_EQ(a.id, 8u) << "one above the highest id, 7";
    EXPECT_EQ(a.opening_date, TODAY);
    EXPECT_FALSE(a.closed);
    EXPECT_EQ(app->status, "Added Travel. Click New to enter its first transaction.");
    EXPECT_EQ(app->view, View::Register);
    EXPECT_EQ(app->account, 8u);
    EXPECT_EQ(app->scope, std::nullopt);
    EXPECT_EQ(app->selected_txn, std::nullopt);
    EXPECT_TRUE(app->dirty);
    EXPECT_GT(app->revision, rev);

    // With no accounts there is no highest id to go above, and numbering starts at 1.
    auto empty = make(model::Ledger{});
    accounts::AccountForm g = details(0, "First", "");
    ASSERT_TRUE(empty->save_account_form(g));
    EXPECT_EQ(empty->ledger.accounts.back().id, 1u);
}

// Account ids are 32 bits wide. From 4294967294 one more id fits, 4294967295; above that, adding
// one would wrap round to 0, so the save must refuse.
TEST(AccountForm, NoIdLeftAfterTheLargestKeepsTheFormAndTheLedger) {
    const struct {
        uint32_t largest;
        bool added;
    } cases[] = {{4294967294u, true}, {4294967295u, false}};
    for (const auto& c : cases) {
        model::Ledger l = three_accounts();
        // The largest id goes on the middle account, so looking only at the last one would miss
        // it.
        l.accounts[1].id = c.largest;
        // Passes a copy, because l is compared with the app's ledger after the refusal.
        auto app = make(l);
        accounts::AccountForm f = details(0, "Travel", "10");
        EXPECT_EQ(app->save_account_form(f), c.added) << c.largest;
        if (c.added) {
            EXPECT_EQ(app->ledger.accounts.back().id, 4294967295u);
        } else {
            EXPECT_EQ(f.error, "There's no room for another account in this ledger.");
            EXPECT_EQ(app->ledger, l);
            EXPECT_FALSE(app->dirty);
        }
    }
}

TEST(AccountForm, BalanceThatIsNoNumberKeepsTheFormAndTheLedger) {
    // "1e999" is well formed but overflows a double, "nan" is a word that standard parsers accept,
    // and "5 dollars" starts with a valid number. Each must be refused as a whole, not read in
    // part.
    for (const char* typed : {"abc", "12..5", "1e999", "nan", "5 dollars"}) {
        auto app = make();
        // A copy, not a reference, or the comparison below would compare the ledger with itself.
        model::Ledger before = app->ledger;
        accounts::AccountForm f = details(0, "Travel", typed);
        EXPECT_FALSE(app->save_account_form(f)) << typed;
        EXPECT_EQ(f.error, "The balance should be a number, like 1250.00.");
        EXPECT_EQ(f.name, "Travel");
        EXPECT_EQ(f.balance, typed);
        EXPECT_EQ(app->ledger, before);
        EXPECT_FALSE(app->dirty);
    }
}

TEST(AccountForm, EditingChangesOnlyTheFormsFields) {
    auto app = make();
    app->ledger.plaid.links[1] = {"item-1", "acc-1", "Bank checking", "1234"};
    app->open_account_form(1);
    // Works on a copy, since save_account_form takes the form as an argument; the app's own open
    // form is not what gets saved here.
    accounts::AccountForm f = *app->account_form;
    EXPECT_EQ(f.balance, "100.00");
    f.name = "Main";
    f.closed = true;
    f.date = {2025, 12, 31};
    f.balance = "150";
    ASSERT_TRUE(app->save_account_form(f));
    const model::Account& a = app->ledger.accounts[0];
    // Compares the whole account, so the id and the kind are shown to be unchanged along with the
    // edited fields.
    EXPECT_EQ(a, (model::Account{1, "Main", AccountKind::Checking, 150, {2025, 12, 31}, true}));
    EXPECT_EQ(app->status, "Updated Main.");
    EXPECT_EQ(app->ledger.transactions.size(), 12u);
    EXPECT_EQ(app->ledger.plaid.links.count(1), 1u) << "the bank link stays";
    EXPECT_EQ(app->ledger.accounts.size(), 3u);
}

TEST(AccountForm, UntouchedOwedBalanceKeepsItsStoredSign) {
    // A card in credit (+20) shows "-20.00" owed; saving without touching
    // the field must not turn it into 20 owed.
    auto app = make();
    app->open_account_form(7);
    accounts::AccountForm f = *app->account_form;
    // Running the owed rule on this text would store minus its magnitude, -20, and turn the credit
    // into a debt. The save therefore has to tell an untouched field from a typed one.
    EXPECT_EQ(f.balance, "-20.00");
    f.name = "Renamed Card";
    ASSERT_TRUE(app->save_account_form(f));
    EXPECT_DOUBLE_EQ(app->ledger.account(7)->opening_balance, 20.0);

    // The same account, kind changed among the owing kinds: still untouched.
    app->open_account_form(7);
    f = *app->account_form;
    // Credit card and loan show their balances by the same sign rule, so the untouched "-20.00"
    // still means a stored +20.
    f.kind = AccountKind::Loan;
    ASSERT_TRUE(app->save_account_form(f));
    EXPECT_DOUBLE_EQ(app->ledger.account(7)->opening_balance, 20.0);

    // Typing an amount applies the owed rule.
    app->open_account_form(7);
    f = *app->account_form;
    // This differs from the "-20.00" shown, so it counts as typed and is stored as -20.
    f.balance = "20";
    ASSERT_TRUE(app->save_account_form(f));
    EXPECT_DOUBLE_EQ(app->ledger.account(7)->opening_balance, -20.0);
}

TEST(AccountForm, CheckingTurnedIntoALoanStoresMinusTheMagnitude) {
    auto app = make();
    app->open_account_form(1);
    accounts::AccountForm f = *app->account_form;
    EXPECT_EQ(accounts::offered_kinds(f.card, true).size(), 7u) << "an existing account may become any kind";
    // The balance text is untouched here too, but the kind crosses from owned to owing. Keeping
    // the stored +100 would make the loan a credit, so the owed rule applies and gives -100.
    f.kind = AccountKind::Loan;
    ASSERT_TRUE(app->save_account_form(f));
    EXPECT_DOUBLE_EQ(app->ledger.account(1)->opening_balance, -100.0);
    EXPECT_EQ(app->ledger.account(1)->kind, AccountKind::Loan);
}

TEST(AccountForm, VanishedAccountIsNotMadeAgain) {
    auto app = make();
    app->open_account_form(3);
    accounts::AccountForm f = *app->account_form;
    // Removes account 3, the last in the fixture, while its form is still held.
    app->ledger.accounts.pop_back();
    // True means the form is finished with, not that something was stored. Callers can't take it
    // as proof of a save.
    EXPECT_TRUE(app->save_account_form(f)) << "the dialog closes";
    EXPECT_EQ(app->ledger.account(3), nullptr);
    EXPECT_EQ(app->ledger.accounts.size(), 2u);
}

TEST(AccountForm, InvalidDateBecomesToday) {
    auto app = make();
    accounts::AccountForm f = details(0, "X", "");
    // A Date can hold a day that doesn't exist, such as 30 February, so the check has to happen on
    // saving.
    f.date = model::Date{2026, 2, 30};
    ASSERT_TRUE(app->save_account_form(f));
    EXPECT_EQ(app->ledger.accounts.back().opening_date, TODAY);
}

TEST(AccountForm, CardsOfferTheirOwnKindsToNewAccounts) {
    using V = std::vector<AccountKind>;
    EXPECT_EQ(accounts::offered_kinds("Banking", false), (V{AccountKind::Checking, AccountKind::Savings, AccountKind::Cash}));
    EXPECT_EQ(accounts::offered_kinds("Credit Cards", false), (V{AccountKind::CreditCard}));
    EXPECT_EQ(accounts::offered_kinds("Investments", false), (V{AccountKind::Investment}));
    EXPECT_EQ(accounts::offered_kinds("Property & Debt", false), (V{AccountKind::Asset, AccountKind::Loan}));
    EXPECT_STREQ(accounts::choice_title("Credit Cards"), "Credit Card");
    EXPECT_STREQ(accounts::choice_title("Investments"), "Investment");
    EXPECT_STREQ(accounts::choice_title("Property & Debt"), "Property & Debt");
    // A name that matches no card falls back to the first card's title.
    EXPECT_STREQ(accounts::choice_title("anything"), "Banking");
}

TEST(AccountForm, PickKeepsWhatWasTyped) {
    accounts::AccountForm f = accounts::new_form(TODAY);
    f.name = "Typed";
    f.balance = "9";
    f.date = {2026, 1, 2};
    f.error = "old";
    // Picking resets the kind, the step, the focus and the old error, but leaves name, balance and
    // date, so a user can change cards without typing again.
    f.pick(3);
    EXPECT_EQ(f.card, "Property & Debt");
    EXPECT_EQ(f.kind, AccountKind::Asset);
    EXPECT_EQ(f.step, 1);
    EXPECT_TRUE(f.focus_name);
    EXPECT_EQ(f.error, std::nullopt);
    EXPECT_EQ(f.name, "Typed");
    EXPECT_EQ(f.balance, "9");
    EXPECT_EQ(f.date, (model::Date{2026, 1, 2}));
}

TEST(AccountForm, OpeningWithAnUnknownIdGivesTheNewAccountForm) {
    auto app = make();
    // No account has id 99, so the form opens at step 0 with nothing being edited, as for a new
    // account.
    app->open_account_form(99);
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->editing, std::nullopt);
    EXPECT_EQ(app->account_form->step, 0);
    EXPECT_EQ(app->account_form->date, TODAY);
}

TEST(AccountForm, StartupAddVariable) {
    auto edit = make(three_accounts(), {{"TESSARY_ADD", "edit"}});
    ASSERT_TRUE(edit->account_form);
    EXPECT_EQ(edit->account_form->editing, 1u) << "the first account in ledger order";
    // With no account to edit, "edit" falls back to the new-account form.
    auto edit_empty = make(model::Ledger{}, {{"TESSARY_ADD", "edit"}});
    ASSERT_TRUE(edit_empty->account_form);
    EXPECT_EQ(edit_empty->account_form->editing, std::nullopt);
    auto banking = make(three_accounts(), {{"TESSARY_ADD", "banking"}});
    ASSERT_TRUE(banking->account_form);
    EXPECT_EQ(banking->account_form->step, 1);
    EXPECT_EQ(banking->account_form->card, "Banking");
    EXPECT_TRUE(banking->account_form->focus_name);
    auto choose = make(three_accounts(), {{"TESSARY_ADD", "choose"}});
    ASSERT_TRUE(choose->account_form);
    EXPECT_EQ(choose->account_form->step, 0);
    // The value is matched with its case: "Choose" opens no dialog at all.
    EXPECT_FALSE(make(three_accounts(), {{"TESSARY_ADD", "Choose"}})->account_form);
}

// ---------------------------------------------------------------- the dialog

TEST(AccountDialog, EnterInTheNameFieldSavesANewAccountAtOnce) {
    // Declared before the app, so it is destroyed after it.
    TempHome home;
    auto app = make(three_accounts(), {{"TESSARY_ADD", "banking"}});
    Headless h;
    h.frame(*app);
    h.frame(*app);
    // No click comes first: the form opened with focus_name set, so the keys go to the name field.
    h.type(*app, "Travel Fund");
    h.press_key(*app, 257 /* Enter */);
    EXPECT_EQ(app->account_form, std::nullopt);
    EXPECT_EQ(app->ledger.accounts.back().name, "Travel Fund");
    EXPECT_EQ(app->account, app->ledger.accounts.back().id);
}

TEST(AccountDialog, EscapeClosesWithoutSaving) {
    TempHome home;
    auto app = make(three_accounts(), {{"TESSARY_ADD", "banking"}});
    Headless h;
    h.frame(*app);
    h.type(*app, "Never");
    h.press_key(*app, 256 /* Escape */);
    EXPECT_EQ(app->account_form, std::nullopt);
    EXPECT_EQ(app->ledger.accounts.size(), 3u);
    // Typing changes only the form; the ledger is not marked as changed until a save.
    EXPECT_FALSE(app->dirty);
}

TEST(AccountDialog, KindCardAndStartOver) {
    TempHome home;
    auto app = make(three_accounts(), {{"TESSARY_ADD", "choose"}});
    Headless h;
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = dialog_window();
    ASSERT_NE(w, nullptr);
    // The second row's right card, "Property & Debt": below the bank card.
    float title = widgets::text_size("What", 20).y;
    // Down from the window's top: heading, padding, title and gap, the bank card (86), a gap, the
    // "Or" line, the first row (86), a gap of 6, then 43 to the middle of the second row. Text
    // heights are measured, so only the fixed numbers need to follow a change in layout.
    float second_row = w->Pos.y + 40 + 20 + title + 8 + 86 + 12 + widgets::text_size("Or", 13.5f).y + 2 + 86 + 6 + 43;
    // The content starts 26 from the left and is 508 wide; 60 in from its right edge lands on the
    // right-hand card.
    h.click(*app, w->Pos.x + 26 + 508 - 60, second_row);
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->card, "Property & Debt");
    EXPECT_EQ(app->account_form->step, 1);
    app->account_form->name = "House";
    h.frame(*app);
    h.frame(*app);  // a dialog opened or resized settles in two frames
    // "Start Over" sits at the footer's left end.
    w = dialog_window();
    // Uses the window as read again after those frames, because the footer is placed from the
    // bottom edge and the details step may differ in height.
    h.click(*app, w->Pos.x + 20 + 40, w->Pos.y + w->Size.y - 31);
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->step, 0);
    EXPECT_EQ(app->account_form->name, "House");
}

TEST(AccountDialog, BankCardClosesTheDialogAndStartsConnecting) {
    TempHome home;
    auto app = make(three_accounts(), {{"TESSARY_ADD", "choose"}});
    // While busy, connecting answers in the status line: proof of the call.
    app->plaid.busy = "Working";
    Headless h;
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = dialog_window();
    float title = widgets::text_size("What", 20).y;
    // The bank card is 86 high and comes right under the title, so 43 is its middle.
    h.click(*app, w->Pos.x + 200, w->Pos.y + 40 + 20 + title + 8 + 43);
    EXPECT_EQ(app->account_form, std::nullopt);
    EXPECT_EQ(app->status, "Still busy with the bank; try again in a moment.");
}

TEST(AccountDialog, DeleteButtonArmsThenDeletes) {
    TempHome home;
    auto app = make(three_accounts(), {{"TESSARY_ADD", "edit"}});
    Headless h;
    h.frame(*app);
    h.frame(*app);
    // The count comes from the fixture's twelve transactions on account 1; the first argument asks
    // for the armed wording.
    EXPECT_EQ(accounts::delete_button_label(true, accounts::delete_effect(app->ledger, 1).deleted),
              "Delete it and 12 transactions?");
    ImGuiWindow* w = dialog_window();
    // Worked out once and used for every press, so the dialog must return to the same place and
    // size when it is opened again.
    ImVec2 del(w->Pos.x + 20 + 30, w->Pos.y + w->Size.y - 31);
    h.click(*app, del.x, del.y);
    ASSERT_TRUE(app->account_form);
    EXPECT_TRUE(app->account_form->confirm_delete);
    EXPECT_EQ(app->ledger.accounts.size(), 3u) << "nothing deleted on the first press";

    // Escape between the presses closes the dialog and disarms it.
    h.press_key(*app, 256);
    EXPECT_EQ(app->account_form, std::nullopt);
    app->open_account_form(1);
    // The armed state lives in the form, and opening the account again starts a fresh one.
    EXPECT_FALSE(app->account_form->confirm_delete);
    // A dialog opened or resized settles in two frames; the presses come
    // apart from each other and from the last one, as two presses: a
    // double click's second never arms or confirms.
    for (int i = 0; i < 30; ++i) h.frame(*app);
    h.click(*app, del.x, del.y);
    for (int i = 0; i < 30; ++i) h.frame(*app);
    h.click(*app, del.x, del.y);
    EXPECT_EQ(app->account_form, std::nullopt);
    EXPECT_EQ(app->ledger.account(1), nullptr);
    EXPECT_EQ(app->status, "Deleted Checking.");
}

TEST(AccountDialog, SaveAndCancelButtons) {
    TempHome home;
    auto app = make(three_accounts(), {{"TESSARY_ADD", "edit"}});
    Headless h;
    h.frame(*app);
    app->account_form->balance = "not money";
    h.frame(*app);
    // Save is 116 wide and sits 20 from the right edge, so its centre is 20 + 58 = 78 in.
    ImVec2 save = footer_button_from_right(20 + 58);
    h.click(*app, save.x, save.y);
    ASSERT_TRUE(app->account_form) << "a bad balance keeps the dialog open";
    EXPECT_EQ(app->account_form->error, "The balance should be a number, like 1250.00.");
    app->account_form->balance = "42";
    h.click(*app, save.x, save.y);
    EXPECT_EQ(app->account_form, std::nullopt);
    EXPECT_DOUBLE_EQ(app->ledger.account(1)->opening_balance, 42.0);

    app->open_account_form(1);
    app->account_form->balance = "43";
    h.frame(*app);
    h.frame(*app);  // a dialog opened or resized settles in two frames
    // Past the margin (20), Save (116) and the gap (18), then 48 to the middle of Cancel: 202 from
    // the right edge.
    ImVec2 cancel = footer_button_from_right(20 + 116 + 18 + 48);
    h.click(*app, cancel.x, cancel.y);
    EXPECT_EQ(app->account_form, std::nullopt);
    // Still the 42 saved before: the 43 was only in the form and went with it.
    EXPECT_DOUBLE_EQ(app->ledger.account(1)->opening_balance, 42.0);
}

TEST(AccountDialog, DatePickerSetsTheOpeningDate) {
    TempHome home;
    auto app = make(three_accounts(), {{"TESSARY_ADD", "edit"}});
    Headless h;
    h.frame(*app);
    h.frame(*app);
    ImGuiWindow* w = dialog_window();
    // The grid starts under the heading (40), then the rule with 12 points
    // above and 14 below, each on top of the body's 8 points of spacing;
    // its rows are 30 high, 14 apart; the date is the third.
    float grid = w->Pos.y + 40 + 20 + 40 + (8 + 12) + 1 + (8 + 14);
    // Rows repeat every 30 + 14 = 44, so the third starts 88 below the grid's top, and 15 more
    // reaches its middle.
    h.click(*app, w->Pos.x + 26 + 162 + 75, grid + 2 * 44 + 15);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The dialog is itself a popup and takes the first place in the stack, so the calendar is
    // entry 1.
    ASSERT_EQ(g.OpenPopupStack.Size, 2) << "the calendar over the dialog";
    ImGuiWindow* cal = g.OpenPopupStack[1].Window;
    ASSERT_NE(cal, nullptr);
    // January 2026 starts on a Thursday: the 15th is in the third week's
    // fifth column. Cells are 30 by 26, 2 apart, under the month and
    // weekday rows.
    h.click(*app, cal->Pos.x + 10 + 4 * 32 + 15, cal->Pos.y + 10 + 28 + 20 + 2 * 28 + 13);
    ASSERT_TRUE(app->account_form);
    EXPECT_EQ(app->account_form->date, (model::Date{2026, 1, 15}));
    EXPECT_EQ(g.OpenPopupStack.Size, 1) << "choosing a day closes the calendar";
}
