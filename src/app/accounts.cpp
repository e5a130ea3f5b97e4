// The account dialog and account deletion.
#include "app/accounts.hpp"
#include "app/clicks.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/combo.hpp"
#include "app/filemenu.hpp"
#include "app/widgets.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"

using widgets::rgb;

namespace accounts {

// ---------------------------------------------------------------- rules

const char* card_of(model::AccountKind kind) {
    // The titles returned here are matched as text by choice_title, offered_kinds and group_icon,
    // so a changed title has to change in all of those places too. The return after the switch
    // catches a value that none of the cases names.
    switch (kind) {
        case model::AccountKind::Checking:
        case model::AccountKind::Savings:
        case model::AccountKind::Cash: return "Banking";
        case model::AccountKind::CreditCard: return "Credit Cards";
        case model::AccountKind::Investment: return "Investments";
        case model::AccountKind::Asset:
        case model::AccountKind::Loan: return "Property & Debt";
    }
    return "Banking";
}

// Gives the singular wording for the heading in details_step, as in "Add Credit Card Account". A
// title that matches none of the three tests reads as "Banking".
const char* choice_title(std::string_view card) {
    if (card == "Investments") return "Investment";
    if (card == "Credit Cards") return "Credit Card";
    if (card == "Property & Debt") return "Property & Debt";
    return "Banking";
}

// Decides the sign of a balance. Owing kinds are stored negative and shown positive, and
// balance_text and save_values both turn the number round by this one test, so a kind added here
// changes sign in both directions at once.
bool is_owing(model::AccountKind kind) {
    return kind == model::AccountKind::CreditCard || kind == model::AccountKind::Loan;
}

// An account that exists may change to whatever kind is in the list. A new one is held to the
// kinds of the card picked in the first step, so "Banking" offers Checking, Savings and Cash.
std::vector<model::AccountKind> offered_kinds(std::string_view card, bool existing) {
    std::vector<model::AccountKind> out;
    for (model::AccountKind k : model::ACCOUNT_KINDS) {
        if (existing || card == card_of(k)) out.push_back(k);
    }
    return out;
}

// An index outside 0 to 3 leaves the form alone. Name, balance and date aren't touched either, so
// what was typed before Start Over is still there after another card is picked. The focus flag is
// used up by details_step the first time it draws the name field.
void AccountForm::pick(int index) {
    if (index < 0 || index > 3) return;
    card = CARDS[index].title;
    kind = CARDS[index].kind;
    step = 1;
    focus_name = true;
    error.reset();
}

// The id in `editing` stays unset, and that is what marks the form as one for a new account in the
// dialog and when saving.
AccountForm new_form(model::Date today) {
    AccountForm f;
    f.date = today;
    return f;
}

// Turns a stored balance into what the form shows. A credit card stored as -250.5 reads "250.50",
// a checking account at -40 reads "-40.00", and a loan stored as 12, overpaid, reads "-12.00".
std::string balance_text(double opening_balance, model::AccountKind kind) {
    double shown = is_owing(kind) ? -opening_balance : opening_balance;
    // A plain number the balance field reads back, never "-0.00".
    if (model::whole_cents(shown) == 0) shown = 0;
    return fmt::format("{:.2f}", shown);
}

// The text and kind are kept a second time as they were loaded. save_values compares against them
// to tell whether the balance was edited, so the copy is taken after the balance text is made.
AccountForm form_for(const model::Account& account) {
    AccountForm f;
    f.name = account.name;
    f.balance = balance_text(account.opening_balance, account.kind);
    f.editing = account.id;
    f.card = card_of(account.kind);
    f.date = account.opening_date;
    f.step = 1;
    f.closed = account.closed;
    f.kind = account.kind;
    f.loaded_balance = f.balance;
    f.loaded_kind = account.kind;
    return f;
}

// Checks the form without touching the ledger, and gives back either values or an error. A blank
// name becomes the label of the kind, and the balance is the one field that can stop a save.
Saved save_values(const AccountForm& form, std::optional<double> stored, model::Date today) {
    Saved out;
    SaveValues v;
    std::string_view name = model::trim(form.name);
    v.name = name.empty() ? std::string(model::label(form.kind)) : std::string(name);
    // Reading the shown text back would lose something: it has two decimals, and the sign of an
    // owing balance is dropped below. An overpaid card stored as 12 shows "-12.00" and would come
    // back as -12. A move between owing and not owing has to go through the text, so a checking
    // balance of 100 becomes -100 on a credit card.
    if (form.editing && stored && form.balance == form.loaded_balance &&
        is_owing(form.kind) == is_owing(form.loaded_kind)) {
        // Untouched: exactly what is stored, whatever its sign.
        v.opening_balance = *stored;
    } else {
        std::optional<double> typed = model::parse_money(form.balance);
        if (!typed) {
            out.error = "The balance should be a number, like 1250.00.";
            return out;
        }
        // The typed sign doesn't count for an owing kind: "250" and "-250" both give -250. Zero
        // typed there gives -0.0, which compares equal to 0 and is replaced on the next line.
        double amount = is_owing(form.kind) ? -std::fabs(*typed) : *typed;
        v.opening_balance = amount == 0 ? 0.0 : amount;  // no "-0.0" in the file
    }
    // A date that Date::make turns down is replaced by today instead of stopping the save.
    const model::Date& d = form.date;
    v.opening_date = model::Date::make(d.year, d.month, d.day) ? d : today;
    out.values = std::move(v);
    return out;
}

namespace {

// Whether a transaction stored on `account` is a transfer with another
// account that survives its deletion.
bool moves_to_survivor(const model::Ledger& ledger, const model::Transaction& t, uint32_t account) {
    // A transfer to the account itself, or to an id the ledger doesn't have, isn't a move: no
    // other register could take the line, so it goes with the account.
    return t.account == account && t.transfer && *t.transfer != account && ledger.account(*t.transfer);
}

}  // namespace

// Counts ahead what delete_from_ledger will do, so both must sort transactions the same way. Say
// the account has three plain lines and two transfers to another account, which itself holds one
// transfer back: `deleted` is 3, `own_kept` is 2 and `transfers` is 3, since own moved lines are
// counted in both of the last two.
DeleteEffect delete_effect(const model::Ledger& ledger, uint32_t account) {
    DeleteEffect e;
    for (const model::Transaction& t : ledger.transactions) {
        if (t.account == account) {
            if (moves_to_survivor(ledger, t, account)) {
                ++e.transfers;
                ++e.own_kept;
            } else {
                ++e.deleted;
            }
        } else if (t.transfer && *t.transfer == account) {
            ++e.transfers;
        }
    }
    return e;
}

// Works in two passes: first the transfers that stay are rewritten, then whatever still sits on
// the account is erased. The other way round, the moved lines would be lost.
void delete_from_ledger(model::Ledger& ledger, uint32_t account) {
    model::TxnList& txns = ledger.transactions;
    // Read as they are, changed in place only where they change: a save
    // running meanwhile keeps aside just the transactions reached for
    // changing or removed, and reads the rest where they lie.
    for (size_t i = 0; i < txns.size(); ++i) {
        const model::Transaction& seen = std::as_const(txns)[i];
        const bool own = seen.account == account;
        // Passes over the account's own lines that go with it, which the erase below picks up by
        // their account, and other accounts' lines that have no transfer to it.
        if (own ? !moves_to_survivor(ledger, seen, account) : !(seen.transfer && *seen.transfer == account)) continue;
        model::Transaction& t = txns[i];
        if (own) {
            // The surviving side keeps the same line as its register showed
            // it: the amount as seen from there.
            t.account = *t.transfer;
            // A transfer stored here as -200 becomes +200 in the other account. The splits turn
            // with it, so they add up to the amount as they did before.
            t.amount = -t.amount;
            for (model::Split& s : t.splits) s.amount = -s.amount;
        }
        // The link is cleared last, since the new account was read from it above. Lines that were
        // already in another account get just this step: their account and amount stay, so that
        // balance doesn't move. A category the user chose is kept.
        t.transfer.reset();
        if (t.category.empty()) t.category = "Transfer";
    }
    // What still carries this account now is exactly what delete_effect counted as deleted,
    // because the moved lines have their new account already.
    txns.erase_if([&](const model::Transaction& t) { return t.account == account; });
    // Room to enter more, as a list read from the file has.
    model::make_room_for(txns, model::MIN_TRANSACTION_HEADROOM);
    std::erase_if(ledger.accounts, [&](const model::Account& a) { return a.id == account; });
}

std::string delete_summary(const DeleteEffect& effect) {
    if (effect.deleted == 0) {
        // Its own transfers stay with the other accounts: it has transactions
        // of its own, only none go with it.
        if (effect.own_kept > 0) return "The account will be deleted. None of its transactions go with it.";
        return "The account will be deleted. It has no transactions of its own.";
    }
    if (effect.deleted == 1) return "The account and its 1 transaction will be deleted.";
    return fmt::format("The account and its {} transactions will be deleted.", effect.deleted);
}

// Written for a count of at least 1. delete_account_dialog leaves the note out when there are no
// transfers.
std::string transfers_note(size_t transfers) {
    if (transfers == 1)
        return "1 transfer with another account stays in that account as a \u201cTransfer\u201d line, so its "
               "balance doesn't change.";
    return fmt::format(
        "{} transfers with other accounts stay in those accounts as \u201cTransfer\u201d lines, so their "
        "balances don't change.",
        transfers);
}

// `armed` is the form's confirm_delete: the first click changes the label to this question, and
// the second one deletes.
std::string delete_button_label(bool armed, size_t deleted) {
    if (!armed) return "Delete Account";
    return fmt::format("Delete it and {}?", widgets::counted(deleted, "transaction", "transactions"));
}

// ---------------------------------------------------------------- pictures

void form_label(std::string_view text) {
    // Takes up a cell of 150 by 30 and sets the text against its right edge, centred in height.
    // The rows of details_step place their controls by this width.
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(150, 30));
    ImVec2 ts = widgets::text_size(text, 15.5f);
    widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(pos.x + 150 - ts.x, pos.y + (30 - ts.y) * 0.5f), text,
                        15.5f, rgb(0x1E1E1E));
}

// Everything is measured from the box given, so the same picture serves the first step's cards and
// the heading. A title that matches none of the names gets the house.
void group_icon(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view card) {
    float w = max.x - min.x;
    float h = max.y - min.y;
    ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    if (card == "Banking") {
        // A banknote.
        ImVec2 a(min.x + 1.5f, min.y + h * 0.12f), b(max.x - 1.5f, max.y - h * 0.12f);
        dl->AddRect(a, b, rgb(0x3F8F2F), 1, 0, 2.5f);
        dl->AddRect(ImVec2(a.x + 5, a.y + 5), ImVec2(b.x - 5, b.y - 5), rgb(0x9CCF8C), 1, 0, 1.2f);
        dl->AddCircle(c, (b.y - a.y) * 0.22f, rgb(0x9CCF8C), 24, 1.2f);
    } else if (card == "Credit Cards") {
        // A card with its magnetic band and chip.
        float cw = std::min(w, h * 1.58f), ch = cw / 1.58f;
        // The card keeps its shape within whichever side is tighter. In the 56 by 36 box of the
        // heading, 36 * 1.58 is 56.88, so the width of 56 decides and the height is about 35.4.
        ImVec2 a(c.x - cw * 0.5f, c.y - ch * 0.5f), b(c.x + cw * 0.5f, c.y + ch * 0.5f);
        dl->AddRectFilled(a, b, rgb(0x3A6FD8), 4);
        dl->AddRectFilled(ImVec2(a.x, a.y + ch * 0.2f), ImVec2(b.x, a.y + ch * 0.4f), rgb(0x1F3F8A));
        dl->AddRectFilled(ImVec2(a.x + cw * 0.12f, a.y + ch * 0.55f), ImVec2(a.x + cw * 0.34f, a.y + ch * 0.8f),
                          rgb(0xF2C94C), 2);
    } else if (card == "Investments") {
        // Three rising bars on a base line.
        float base = max.y - 2;
        float room = base - min.y - 1;
        float bw = std::min(w / 5.0f, 10.0f);
        float gap = bw * 0.6f;
        // Centres three bars and two gaps. In a box 52 wide a bar is 10, since 52 / 5 is more than
        // the limit, and a gap is 6: 42 in all, starting 21 left of the middle. The base line
        // reaches 4 further on each side.
        float x = c.x - (3 * bw + 2 * gap) * 0.5f;
        for (float part : {0.35f, 0.55f, 0.8f}) {
            dl->AddRectFilled(ImVec2(x, base - room * part), ImVec2(x + bw, base - 1), rgb(0x8E5CD8), 2);
            x += bw + gap;
        }
        float half = (3 * bw + 2 * gap) * 0.5f + 4;
        dl->AddLine(ImVec2(c.x - half, base), ImVec2(c.x + half, base), rgb(0x787878), 1.5f);
    } else {
        // A house: roof lines over a body with a door.
        ImU32 col = rgb(0xE88024);
        float s = std::min(w, h);
        float left = c.x - s * 0.5f, right = c.x + s * 0.5f, top = c.y - s * 0.5f, bottom = c.y + s * 0.5f;
        float eave = top + s * 0.45f;
        dl->AddLine(ImVec2(left, eave), ImVec2(c.x, top + 1), col, 2.2f);
        dl->AddLine(ImVec2(c.x, top + 1), ImVec2(right, eave), col, 2.2f);
        dl->AddRectFilled(ImVec2(left + s * 0.16f, eave - 1), ImVec2(right - s * 0.16f, bottom), col, 1);
        // The door is white paint over the body, so it has to be drawn after it.
        dl->AddRectFilled(ImVec2(c.x - s * 0.09f, bottom - s * 0.3f), ImVec2(c.x + s * 0.09f, bottom), widgets::WHITE);
    }
}

void bank_icon(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    // The building on the left, the arrow on the right.
    ImU32 blue = rgb(0x2B62C4);
    float h = max.y - min.y;
    // The 16 points taken off leave room for the arrow. In a 52 by 34 box the building is 36 wide
    // and ends at 37, while the arrow's head spans 42 to 52.
    float bw = std::min(max.x - min.x - 16, h * 1.15f);
    float left = min.x + 1, right = left + bw, top = min.y + 1, bottom = max.y - 1;
    float cx = (left + right) * 0.5f;
    float eave = top + h * 0.3f;
    dl->AddLine(ImVec2(left, eave), ImVec2(cx, top), blue, 2);
    dl->AddLine(ImVec2(cx, top), ImVec2(right, eave), blue, 2);
    dl->AddLine(ImVec2(left, eave), ImVec2(right, eave), blue, 2);
    for (int i = 0; i < 3; ++i) {
        // The pillars stand at 22, 50 and 78 percent of the width, even about the middle.
        float x = left + bw * (0.22f + 0.28f * static_cast<float>(i));
        dl->AddLine(ImVec2(x, eave + 4), ImVec2(x, bottom - 4), blue, 2);
    }
    dl->AddLine(ImVec2(left - 1, bottom - 1), ImVec2(right + 1, bottom - 1), blue, 2);
    ImU32 green = rgb(0x2F9A3A);
    float ax = max.x - 5;
    float at = min.y + h * 0.2f, ab = max.y - h * 0.15f;
    dl->AddLine(ImVec2(ax, at), ImVec2(ax, ab), green, 2.4f);
    dl->AddLine(ImVec2(ax - 5, ab - 5), ImVec2(ax, ab), green, 2.4f);
    dl->AddLine(ImVec2(ax + 5, ab - 5), ImVec2(ax, ab), green, 2.4f);
}

}  // namespace accounts

// ---------------------------------------------------------------- operations

void App::open_account_form(std::optional<uint32_t> id) {
    // An id the ledger doesn't have opens the form for a new account.
    const model::Account* a = id ? ledger.account(*id) : nullptr;
    account_form = a ? accounts::form_for(*a) : accounts::new_form(today());
}

bool App::save_account_form(accounts::AccountForm& form) {
    // Returns whether the dialog may close. On false the form carries the error to show, and the
    // ledger is unchanged.
    const model::Account* existing = form.editing ? ledger.account(*form.editing) : nullptr;
    std::optional<double> stored;
    if (existing) stored = existing->opening_balance;
    accounts::Saved saved = accounts::save_values(form, stored, today());
    if (!saved.values) {
        form.error = saved.error;
        return false;
    }
    accounts::SaveValues& v = *saved.values;
    if (form.editing) {
        // An account deleted meanwhile is not made again.
        model::Account* a = ledger.account(*form.editing);
        if (!a) return true;
        a->name = v.name;
        // The kind and the balance belong together: save_values chose the sign of the balance by
        // this same form kind.
        a->kind = form.kind;
        a->opening_balance = v.opening_balance;
        a->opening_date = v.opening_date;
        a->closed = form.closed;
        status = fmt::format("Updated {}.", v.name);
        mark_changed();
        return true;
    }
    uint32_t id = ledger.next_account_id();
    if (id == 0) {
        // The highest id is taken: counting on would give a used one.
        form.error = model::NO_ROOM_FOR_ACCOUNT;
        return false;
    }
    // The account goes into the ledger before its register is opened, and starts out open: the
    // Closed box is shown just for accounts that exist.
    ledger.accounts.push_back({id, v.name, form.kind, v.opening_balance, v.opening_date, false});
    status = fmt::format("Added {}. Click New to enter its first transaction.", v.name);
    mark_changed();
    open_register(id);
    return true;
}

void App::delete_account_now(uint32_t id) {
    // Read now, because the messages below still need the name once the account is gone.
    std::string name = ledger.account_name(id);
    if (!in_screenshot_mode()) {
        std::string copy = model::beside_data_file(model::BEFORE_DELETE_ACCOUNT_NAME, model::local_now());
        // The copy has to be written before anything changes. If that fails, the deletion is
        // called off with the ledger as it was, and the status line says why.
        if (auto err = ledger.save_to(copy)) {
            status = fmt::format("Didn't delete {}: couldn't keep a safety copy first ({}).", name, *err);
            return;
        }
    }
    accounts::delete_from_ledger(ledger, id);
    if (auto link = ledger.plaid.links.find(id); link != ledger.plaid.links.end()) {
        // Copied out because erasing the link destroys the string. The item is looked at after the
        // erase, when this account's link no longer stands among the links.
        std::string item = link->second.item_id;
        ledger.plaid.links.erase(link);
        plaid_forget_if_unused(item);
    }
    status = fmt::format("Deleted {}.", name);
    mark_changed();
    // The selection and the open entry form may belong to a transaction that was just removed or
    // moved to another account, so both are dropped.
    selected_txn.reset();
    form.reset();
    if (selected_account == id) selected_account.reset();
    if (account == id || view == View::Register) {
        view = View::Register;
        // A register showing one account or a scope is reopened without an account. One that had
        // neither stays as it is.
        if (account || scope) open_register(std::nullopt);
    }
}

// ---------------------------------------------------------------- drawing

namespace {

using filemenu::dialog_button;

// Extra space before the next item, on top of the item spacing.
void gap(float h) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + h); }

// Text centred vertically on `cy`, starting at `x`.
void text_at(ImDrawList* dl, float x, float cy, std::string_view text, float size, ImU32 colour,
             widgets::Family family = widgets::Family::Regular) {
    ImVec2 ts = widgets::text_size(text, size, family);
    widgets::paint_text(dl, ImVec2(x, cy - ts.y * 0.5f), text, size, colour, family);
}

// A card of the first step: its frame, picture and two lines.
widgets::Response card(const char* id, float width, bool bank, const accounts::KindCard* kind) {
    // `kind` is read just when `bank` is false, so the bank card may pass null and the others must
    // not.
    widgets::Response r = widgets::interact(id, ImVec2(width, 86));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (bank) {
        dl->AddRectFilled(r.min, r.max, r.hovered ? rgb(0xE3EDFC) : rgb(0xF2F7FF), 8);
        dl->AddRect(r.min, r.max, r.hovered ? widgets::ACCENT : rgb(0xA9C4EE), 8, 0, r.hovered ? 1.5f : 1.0f);
    } else {
        dl->AddRectFilled(r.min, r.max, r.hovered ? rgb(0xEEF4FD) : widgets::WHITE, 8);
        dl->AddRect(r.min, r.max, r.hovered ? widgets::ACCENT : rgb(0xD2D2D2), 8, 0, 1.0f);
    }
    float cy = (r.min.y + r.max.y) * 0.5f;
    ImVec2 icon_min(r.min.x + 18, cy - 17), icon_max(r.min.x + 18 + 52, cy + 17);
    if (bank) accounts::bank_icon(dl, icon_min, icon_max);
    else accounts::group_icon(dl, icon_min, icon_max, kind->title);
    float x = r.min.x + 88;
    // The bank card keeps 40 points free at the right for its arrow sign, the others a margin of
    // 10. Title and note are shortened to what is left.
    float room = r.max.x - x - (bank ? 40 : 10);
    std::string title = bank ? "Connect a Bank Account" : kind->shown;
    std::string note = bank ? "Download accounts and transactions from your bank" : kind->description;
    text_at(dl, x, cy - 11, widgets::ellipsize(title, room, 17, widgets::Family::Semibold), 17, widgets::HEADING,
            widgets::Family::Semibold);
    text_at(dl, x, cy + 13, widgets::ellipsize(note, room, 13.5f), 13.5f, widgets::MUTED);
    if (bank) {
        ImVec2 ts = widgets::text_size("\u203A", 26);
        widgets::paint_text(dl, ImVec2(r.max.x - 18 - ts.x, cy - ts.y * 0.5f - 1), "\u203A", 26, widgets::ACCENT);
    }
    widgets::hand_cursor_when(r);
    return r;
}

// The opening date's button and its calendar.
void date_picker(const char* id, model::Date& date, model::Date today) {
    // ImGui doesn't show what follows "##", so the id can be part of the label without being seen.
    std::string shown = model::fmt_date(date) + "##" + id;
    // Taken before the button moves the cursor, so that the calendar opens at the button's left
    // edge, 4 points under it.
    ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::Button(shown.c_str(), ImVec2(150, 0))) widgets::open_calendar(id, date);
    ImVec2 below(at.x, ImGui::GetItemRectMax().y + 4);
    if (std::optional<model::Date> picked = widgets::calendar_popup(id, below, date, today)) date = *picked;
}

// A one-line field whose text sits at its right end while it isn't being
// edited (the toolkit's fields only align left).
bool right_aligned_field(const char* id, std::string& text, const char* hint, float width) {
    // While the field isn't active, its own text is drawn fully transparent and the same text, or
    // the hint, is painted over it at the right. The id must be worked out in the same id stack as
    // the field, or the two wouldn't match.
    ImGuiID item = ImGui::GetID(id);
    bool editing = ImGui::GetActiveID() == item;
    if (!editing) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    ImGui::SetNextItemWidth(width);
    bool enter = ImGui::InputText(id, &text, ImGuiInputTextFlags_EnterReturnsTrue);
    // Uses the state from before the field was drawn. A click can make the field active during the
    // call, and asking again here would leave the pushed colour unpopped.
    if (!editing) {
        ImGui::PopStyleColor();
        ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
        bool empty = text.empty();
        std::string_view shown = empty ? std::string_view(hint) : std::string_view(text);
        std::string fit = widgets::ellipsize(shown, width - 20, widgets::BODY);
        ImVec2 ts = widgets::text_size(fit, widgets::BODY);
        widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(mx.x - 10 - ts.x, (mn.y + mx.y - ts.y) * 0.5f), fit,
                            widgets::BODY, empty ? ImGui::GetColorU32(ImGuiCol_TextDisabled) : widgets::TEXT);
    }
    return enter;
}

}  // namespace

void App::choose_step(accounts::AccountForm& form) {
    const float width = 508;
    widgets::label("What kind of account would you like to add?", 20, widgets::HEADING);
    gap(8);
    widgets::Response bank = card("##bank_card", width, true, nullptr);
    widgets::hover_text(bank, "Sign in to your bank through Plaid.");
    if (bank.clicked) form.connect_bank = true;
    gap(12);
    widgets::label("Or add an account yourself", 13.5f, widgets::MUTED);
    gap(2);
    float w = (width - 14) * 0.5f;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            // Rows and columns run through CARDS in order, so the second row's first card is 1 * 2
            // + 0 = 2. The same index goes to pick, and as the pushed id it keeps the four cards
            // apart, which share one name.
            int i = row * 2 + col;
            if (col) ImGui::SameLine(0, 14);
            ImGui::PushID(i);
            widgets::Response r = card("##kind_card", w, false, &accounts::CARDS[i]);
            ImGui::PopID();
            if (r.clicked) form.pick(i);
        }
        gap(6);
    }
}

void App::details_step(accounts::AccountForm& form, bool& save) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    bool existing = form.editing.has_value();
    // Read once for this frame, so a kind picked in the list below changes the balance label and
    // its note on the next one.
    bool owing = accounts::is_owing(form.kind);
    // The heading: the card's picture and "Add … Account".
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(64, 40));
    accounts::group_icon(dl, ImVec2(top.x + 4, top.y + 2), ImVec2(top.x + 60, top.y + 38), form.card);
    std::string heading =
        fmt::format("{} {} Account", existing ? "Edit" : "Add", accounts::choice_title(form.card));
    text_at(dl, top.x + 64 + 12, top.y + 20, widgets::ellipsize(heading, 508 - 76, 28), 28, widgets::HEADING);
    gap(12);
    ImVec2 line = ImGui::GetCursorScreenPos();
    dl->AddLine(ImVec2(line.x, line.y + 0.5f), ImVec2(line.x + 508, line.y + 0.5f), widgets::LINE, 1);
    ImGui::Dummy(ImVec2(508, 1));
    gap(14);

    // The grid: a label cell, 12 points, the control; 14 points between rows.
    ImGui::PushID("acct_grid");
    float y = ImGui::GetCursorScreenPos().y;
    const float x = line.x;
    bool first = true;
    // Rows are placed by hand from `y`, not by the layout: each is 30 high with 14 between, so the
    // second starts 44 below the first. The control begins at 162, the label's 150 plus 12. The
    // cursor goes back to the left edge after a row, so what follows the grid lines up.
    auto row = [&](std::string_view label, const std::function<void()>& control) {
        if (!first) y += 14;
        first = false;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        accounts::form_label(label);
        ImGui::SetCursorScreenPos(ImVec2(x + 162, y + 2));
        control();
        y += 30;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
    };
    row("Account Name:", [&] {
        // Cleared once used. Left set, it would pull the keyboard back to the name on each frame
        // and the other fields couldn't be typed in.
        if (form.focus_name) {
            ImGui::SetKeyboardFocusHere();
            form.focus_name = false;
        }
        ImGui::SetNextItemWidth(300);
        if (ImGui::InputTextWithHint("##acct_name", model::label(form.kind), &form.name,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            save = true;
    });
    row("Account Type:", [&] {
        ImGui::SetNextItemWidth(300);
        if (widgets::begin_plain_combo("##acct_kind", model::label(form.kind))) {
            for (model::AccountKind k : accounts::offered_kinds(form.card, existing)) {
                if (ImGui::Selectable(model::label(k), k == form.kind)) form.kind = k;
            }
            ImGui::EndCombo();
        }
    });
    row("On This Date:", [&] { date_picker("acct_date", form.date, today()); });
    row(owing ? "Amount Owed:" : "Balance Equals:", [&] {
        if (right_aligned_field("##acct_balance", form.balance, "0.00", 150)) save = true;
        ImGui::SameLine(0, 10);
        ImVec2 p = ImGui::GetCursorScreenPos();
        std::string_view note = owing ? "What you owe on this date" : "What the account held on this date";
        // With the field 150 wide and 10 of space, the note starts at 322 and has 186 left. It
        // first tries a smaller size and is then shortened if that is still too wide.
        float room = x + 508 - p.x;
        widgets::Family fam = widgets::Family::Regular;
        float size = widgets::text_size(note, 13.5f, fam).x <= room ? 13.5f : 12.5f;
        text_at(dl, p.x, p.y + 13, widgets::ellipsize(note, room, size, fam), size, widgets::MUTED, fam);
        ImGui::Dummy(ImVec2(room, 26));
    });
    if (existing) {
        row("Closed:", [&] {
            ImGui::Checkbox("Move to Hidden Accounts##acct_closed", &form.closed);
        });
    }
    ImGui::PopID();
    if (form.error) {
        gap(6);
        widgets::wrapped(*form.error, widgets::BODY, widgets::RED, 508);
    }
    if (!existing && form.card != "Property & Debt") {
        gap(14);
        widgets::label("Rather download it from your bank?", widgets::BODY, widgets::MUTED);
        ImGui::SameLine(0, 6);
        std::string_view link = "Connect a Bank Account\u2026";
        ImVec2 ls = widgets::text_size(link, widgets::BODY);
        widgets::Response r = widgets::interact("##connect_link", ls);
        ImU32 col = r.hovered ? rgb(0x1F4E9E) : widgets::ACCENT;
        widgets::paint_text(dl, r.min, link, widgets::BODY, col);
        if (r.hovered) dl->AddLine(ImVec2(r.min.x, r.max.y - 1), ImVec2(r.max.x, r.max.y - 1), col, 1);
        widgets::hand_cursor_when(r);
        widgets::hover_text(r, "Sign in to your bank through Plaid instead of entering this account by hand");
        // Just a mark on the form. account_dialog acts on it after the whole dialog is drawn, as
        // it does for the bank card in the first step.
        if (r.clicked) form.connect_bank = true;
    }
}

void App::account_dialog(const std::function<void()>& nested) {
    // The form is taken out for the time of drawing and put back when the dialog stays open. A
    // path that returns without putting it back closes the dialog for good, along with what was
    // typed.
    accounts::AccountForm form = std::move(*account_form);
    account_form.reset();
    if (!begin_dialog("account_dialog", 560)) {
        account_form = std::move(form);
        return;
    }
    const float width = 560;
    ImVec2 o = ImGui::GetCurrentWindow()->Pos;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    bool close = false, save = false, remove = false;
    bool existing = form.editing.has_value();

    if (filemenu::title_bar(o, width, existing ? "Edit Account" : "Add Account")) close = true;

    // Body.
    ImGui::SetCursorScreenPos(ImVec2(o.x + 26, o.y + 40 + 20));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    if (form.step == 0) choose_step(form);
    else details_step(form, save);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // The footer hangs from the bottom of the body, so the dialog grows with the Closed row, an
    // error or the bank link.
    float footer = ImGui::GetItemRectMax().y + 22;

    filemenu::footer_band(o, width, footer);
    float by = footer + 16;
    if (existing) {
        accounts::DeleteEffect effect = delete_effect_of(*form.editing);
        ImGui::SetCursorScreenPos(ImVec2(o.x + 20, by));
        filemenu::ButtonLook look = filemenu::plain_look(15.5f, ImVec2(96, 30));
        look.text = widgets::RED;
        if (widgets::delete_click(
                dialog_button("##acct_delete", accounts::delete_button_label(form.confirm_delete, effect.deleted), look)
                    .clicked))
            remove = true;
    } else if (form.step == 1) {
        ImGui::SetCursorScreenPos(ImVec2(o.x + 20, by));
        if (dialog_button("##acct_start_over", "Start Over", filemenu::plain_look(15.5f, ImVec2(96, 30))).clicked) {
            form.step = 0;
            form.error.reset();
        }
    }
    std::vector<filemenu::RowButton> buttons;
    if (form.step == 1) {
        buttons.push_back({"##acct_save", existing ? "Save" : "Finish", filemenu::primary_look(15.5f, ImVec2(116, 30))});
    }
    buttons.push_back({"##acct_cancel", "Cancel", filemenu::plain_look(15.5f, ImVec2(96, 30))});
    ImGui::SetCursorScreenPos(ImVec2(o.x, by));
    std::vector<bool> clicked = filemenu::button_row_right(buttons, o.x + width - 20, 18);
    // Save or Finish is in the row just in step 1, where it comes first. The step isn't changed
    // between filling the row and this test, even when Start Over was clicked. Cancel is last in
    // both steps.
    if (form.step == 1 && clicked[0]) save = true;
    if (clicked.back()) close = true;
    ImGui::SetCursorScreenPos(ImVec2(o.x, footer));
    ImGui::Dummy(ImVec2(width, 62));
    ImGui::PopStyleVar();

    bool replaced = nested_replaces_ledger(nested);

    // The outcome, once everything is drawn. A ledger replaced meanwhile
    // leaves nothing for this form to do.
    bool closing = close || escape_pressed || replaced;
    // Escape or a replaced ledger wins over a Save, Delete or bank click of the same frame:
    // nothing is written and the form is dropped.
    if (!escape_pressed && !replaced) {
        if (form.connect_bank) {
            closing = true;
            // This dialog is ended before the bank connection begins, and returning here leaves
            // account_form empty, so the typed details are given up.
            end_dialog(false);
            plaid_connect(frame_ctx, std::nullopt);
            return;
        }
        // A save that fails leaves `closing` as it was. The form then goes back below with its
        // error, which the next frame shows.
        if (save && save_account_form(form)) closing = true;
        // A save that went through in this frame rules the deletion out. Otherwise the first click
        // arms the button and the second deletes. The form stays armed while the dialog is open.
        if (remove && !closing) {
            if (form.confirm_delete) {
                closing = true;
                delete_account_now(*form.editing);
            } else {
                form.confirm_delete = true;
            }
        }
    }
    end_dialog(!closing);
    if (!closing) account_form = std::move(form);
}

// The dialogs ask for this on each frame they are drawn, so the count is kept until the register
// stamp or the account changes.
accounts::DeleteEffect App::delete_effect_of(uint32_t id) {
    DeleteEffectCache& c = delete_effect_cache;
    if (reg_fresh(c.stamp) && c.account == id) return c.effect;
    // Counted from the accounts' compact per-transaction slots rather than
    // the records, which are many times larger.
    const reg::AccountFacts& f = account_facts();
    const uint32_t s = f.slot_of(id);
    accounts::DeleteEffect e;
    // An account without a slot can't be matched in the compact lists, so its effect is counted
    // from the transactions themselves.
    if (s == reg::AccountFacts::NO_SLOT) {
        e = accounts::delete_effect(ledger, id);
    } else {
        const uint32_t none = reg::AccountFacts::NO_SLOT;
        for (size_t i = 0; i < f.account_slot.size(); ++i) {
            uint32_t own = f.account_slot[i], other = f.transfer_slot[i];
            if (own == s) {
                // A transfer to another account that stays: it moves there.
                if (other != none && other != s) {
                    ++e.transfers;
                    ++e.own_kept;
                } else {
                    ++e.deleted;
                }
            } else if (other == s) {
                ++e.transfers;
            }
        }
    }
    c.stamp = reg_stamp();
    c.account = id;
    c.effect = e;
    return e;
}

void App::delete_account_dialog(const std::function<void()>& nested) {
    // Taken out like the account form: the id is put back when the dialog stays open, and leaving
    // it out is what closes it.
    uint32_t id = *delete_account;
    delete_account.reset();
    const model::Account* a = ledger.account(id);
    // The account may have gone since the dialog was asked for. The nested dialogs still get their
    // turn in this frame.
    if (!a) {
        nested();
        return;
    }
    if (!begin_dialog("delete_account_dialog", 500)) {
        delete_account = id;
        return;
    }
    accounts::DeleteEffect effect = delete_effect_of(id);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    const float inner = 448;
    ImVec2 o = ImGui::GetCurrentWindow()->Pos;
    ImGui::SetCursorScreenPos(ImVec2(o.x + 26, o.y + 22));
    ImGui::BeginGroup();
    widgets::wrapped(fmt::format("Delete \u201c{}\u201d?", a->name), 22, widgets::HEADING, inner);
    gap(10);
    widgets::wrapped(accounts::delete_summary(effect), widgets::BODY, widgets::TEXT, inner);
    if (effect.transfers > 0) {
        gap(4);
        widgets::wrapped(accounts::transfers_note(effect.transfers), widgets::BODY, widgets::MUTED, inner);
    }
    gap(4);
    widgets::wrapped(
        "To keep it but take it out of the list, use Hide instead. Your current data is kept as a safety copy first.",
        widgets::BODY, widgets::MUTED, inner);
    gap(16);
    std::vector<bool> clicked = filemenu::button_row_right(
        {{"##delete_confirm", "Delete", filemenu::danger_look(15, ImVec2(110, 30))},
         {"##delete_cancel", "Cancel", filemenu::plain_look(15, ImVec2(90, 30))}},
        o.x + 26 + inner, 14);
    ImGui::EndGroup();
    gap(18);
    ImGui::PopStyleVar();

    // `a` points into the ledger, which this call may replace, so after it the code goes by `id`
    // alone.
    bool replaced = nested_replaces_ledger(nested);

    const bool confirmed = widgets::delete_click(clicked[0]);
    bool closing = escape_pressed || replaced || confirmed || clicked[1];
    end_dialog(!closing);
    if (escape_pressed || replaced) return;
    // The dialog is ended before the account is deleted. If both buttons report a click, Cancel
    // wins and nothing is deleted.
    if (confirmed && !clicked[1]) delete_account_now(id);
    else if (!closing) delete_account = id;
}
