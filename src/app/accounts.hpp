// The account dialog (adding an account through kind cards, changing one)
// and what deleting an account does to the rest of the ledger.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/date.hpp"
#include "model/ledger.hpp"

namespace accounts {

// One kind card of the add step.
struct KindCard {
    const char* title;        // the card's name, kept in AccountForm.card
    const char* shown;        // big text on the card
    const char* description;  // small text under it
    model::AccountKind kind;  // chosen with the card
};
inline constexpr KindCard CARDS[4] = {
    {"Banking", "Banking", "Checking, savings and cash", model::AccountKind::Checking},
    {"Credit Cards", "Credit Card", "Cards you pay off over time", model::AccountKind::CreditCard},
    {"Investments", "Investment", "Brokerage and retirement", model::AccountKind::Investment},
    {"Property & Debt", "Property & Debt", "Homes, cars and loans", model::AccountKind::Asset},
};

// The card a kind belongs to.
const char* card_of(model::AccountKind kind);
// The card's word in the details heading ("Add Credit Card Account").
const char* choice_title(std::string_view card);
// Kinds whose balance is entered as an amount owed and stored negative.
bool is_owing(model::AccountKind kind);
// The kinds the type list offers: all of them for an existing account, the
// card's own for a new one.
std::vector<model::AccountKind> offered_kinds(std::string_view card, bool existing);

struct AccountForm {
    std::string name;
    std::string balance;
    std::optional<std::string> error;
    std::optional<uint32_t> editing;
    std::string card = "Banking";
    model::Date date;
    uint8_t step = 0;  // 0 the kind cards, 1 the details
    bool closed = false;
    bool confirm_delete = false;
    bool focus_name = false;
    bool connect_bank = false;
    model::AccountKind kind = model::AccountKind::Checking;
    // As the form was filled from the account: an untouched balance of an
    // account that stays on the same side (owing or not) is kept exactly as
    // stored, so a card in credit stays in credit.
    std::string loaded_balance;
    model::AccountKind loaded_kind = model::AccountKind::Checking;

    // Chooses kind card 0..3 and moves on to the details; what was typed
    // stays.
    void pick(int index);
};

// The form for a new account, opening on `today`.
AccountForm new_form(model::Date today);
// The form for an existing account, at its details.
AccountForm form_for(const model::Account& account);
// The opening balance as the form shows it: two decimals, owed amounts
// positive.
std::string balance_text(double opening_balance, model::AccountKind kind);

// What saving the form would store, or the message that stops it.
struct SaveValues {
    std::string name;
    double opening_balance = 0;
    model::Date opening_date;
};
struct Saved {
    std::optional<SaveValues> values;
    std::string error;
};
// `stored` is the edited account's present opening balance, if any.
Saved save_values(const AccountForm& form, std::optional<double> stored, model::Date today);

// What deleting an account touches.
struct DeleteEffect {
    // The account's own transactions that go with it.
    size_t deleted = 0;
    // Transfers between it and a surviving account: they stay on the
    // surviving account as plain lines.
    size_t transfers = 0;
    // Of those, the ones entered on this account (its own transactions that
    // don't go with it).
    size_t own_kept = 0;
};
DeleteEffect delete_effect(const model::Ledger& ledger, uint32_t account);

// Removes the account(s) with the id and their own transactions; a transfer
// with a surviving account becomes a plain line on that account with the
// same effect on its balance (amount as seen from it, no transfer, an empty
// category filed under "Transfer"). Bank links are left to the caller.
void delete_from_ledger(model::Ledger& ledger, uint32_t account);

// The dialog's texts that depend on the counts.
std::string delete_summary(const DeleteEffect& effect);
std::string transfers_note(size_t transfers);
std::string delete_button_label(bool armed, size_t deleted);

// --- drawing pieces ---
// One label cell of the details grid: 150 by 30, right-aligned.
void form_label(std::string_view text);
// The card's picture in the rectangle.
void group_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view card);
// A bank building with a downward arrow.
void bank_icon(ImDrawList* dl, ImVec2 min, ImVec2 max);

}  // namespace accounts
