// The entry row's rules: opening a blank or an existing transaction,
// splitting, committing, closing before the selection moves, the payee
// autofill and the split-line totals. None of it draws; entry_row.cpp does.
#include "app/entry.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "model/money.hpp"

namespace entry {

// commit_form skips such lines, so the blank second line that toggle_splits adds never fails the
// amount check.
bool SplitLine::absent() const {
    return category.empty() && model::trim(amount).empty() && model::trim(memo).empty();
}

// Hiding keeps the lines, so showing them again brings them back as they were; commit_form reads
// them whether they are shown or not. A returned text is a refusal, and the row is then unchanged.
std::optional<std::string> TxnForm::toggle_splits() {
    if (show_splits) {
        show_splits = false;
        return std::nullopt;
    }
    if (splits.empty()) {
        if (target.is_transfer()) return "Transfers can't be split. Choose a category first.";
        std::string first = target.kind == Target::Kind::Category ? target.category : std::string();
        // The first line takes over the row's category and amount, so the split total starts out
        // equal to what was already typed.
        splits.push_back({first, amount, ""});
        splits.push_back({});
    }
    show_splits = true;
    reveal = true;
    return std::nullopt;
}

// The row's own account is left out because commit_form refuses a transfer to itself.
std::vector<uint32_t> transfer_choices(const model::Ledger& ledger, uint32_t account) {
    std::vector<uint32_t> out;
    for (const model::Account& a : ledger.accounts) {
        if (!a.closed && a.id != account) out.push_back(a.id);
    }
    return out;
}

// The row's current account stays in the list even when closed, so an old transaction can still
// show and keep it.
std::vector<uint32_t> account_choices(const model::Ledger& ledger, uint32_t account) {
    std::vector<uint32_t> out;
    for (const model::Account& a : ledger.accounts) {
        if (!a.closed || a.id == account) out.push_back(a.id);
    }
    return out;
}

double split_total(const std::vector<SplitLine>& lines) {
    double total = 0.0;
    for (const SplitLine& l : lines) {
        // An amount that can't be read counts as nothing, which keeps the total usable during
        // typing; commit_form is stricter and refuses such a line.
        if (std::optional<double> v = model::parse_money(l.amount)) total += *v;
    }
    return total;
}

void apply_split_requests(TxnForm& form, const SplitRequests& r) {
    auto& lines = form.splits;
    // Removal comes first, so the insertion below counts in the shortened list and needs its
    // clamp: with three lines, removing one and inserting after index 2 gives min(3, 2), the end
    // of the list.
    if (r.remove && *r.remove < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*r.remove));
    if (r.add_first && lines.empty()) {
        lines.emplace_back();
    } else if (r.insert_after) {
        size_t at = std::min(*r.insert_after + 1, lines.size());
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), SplitLine{});
    }
    if (r.clear) {
        // The first line's category has to be read before the lines are cleared. The row's amount
        // keeps the last total, since the update below is skipped once no lines are left.
        if (!lines.empty() && !lines.front().category.empty()) form.target = Target::category_of(lines.front().category);
        lines.clear();
        form.show_splits = false;
    }
    if (!lines.empty()) form.amount = reg::two_decimals(split_total(lines));
}

float row_height(const TxnForm& form) {
    if (!form.show_splits) return 76;
    // The fixed extra height comes once and each line adds 34: two lines give 76 + 44 + 42 + 68 =
    // 230.
    return 76 + 44 + 42 + 34 * static_cast<float>(form.splits.size());
}

}  // namespace entry

namespace {

// Amounts are stored as whole cents; a zero is stored as +0.0.
double stored_amount(double v) {
    v = model::round_cents(v);
    // -0.0 compares equal to 0.0, so this also drops the sign of a negative zero.
    return v == 0.0 ? 0.0 : v;
}

}  // namespace

// ---------------------------------------------------------------- opening

std::optional<uint32_t> App::new_row_account() const {
    // The account being shown wins; after it comes the first open account in scope, then the first
    // open one in ledger order. Nothing is returned when there is no open account to fall back on.
    if (account) return account;
    const model::Account* first_open = nullptr;
    for (const model::Account& a : ledger.accounts) {
        if (a.closed) continue;
        if (!first_open) first_open = &a;
        if (in_scope(a)) return a.id;
    }
    if (first_open) return first_open->id;
    return std::nullopt;
}

void App::new_transaction() {
    std::optional<uint32_t> a = new_row_account();
    if (!a) {
        status = "Add an account first.";
        open_account_form(std::nullopt);
        return;
    }
    entry::TxnForm f;
    f.mode = entry::Mode::new_transaction();
    f.date = model::fmt_date(today());
    f.account = *a;
    // This replaces a row that is already open without committing it; leave_edit is what saves
    // one.
    form = std::move(f);
    selected_txn.reset();
    delete_armed = false;
    status = "Type the payee and amount (minus for money out), then press Return.";
    // The autofill's payee list is built by the idle frames while the row
    // is filled in, and at once by the autofill if it isn't done by then.
}

void App::edit_transaction(uint64_t id) {
    const model::Transaction* t = nullptr;
    // Read as it is: a scan through the changing side would keep every
    // transaction it passes for a running save.
    for (const model::Transaction& x : std::as_const(ledger.transactions)) {
        if (x.id == id) {
            t = &x;
            break;
        }
    }
    // An unknown id leaves the form as it was, which is why split_selected checks the form again
    // after calling this.
    if (!t) return;
    // The side the row shows: the one the user is looking at. A split
    // transaction always opens on its own side, so its splits keep their
    // signs.
    bool other_side = false;
    // The account of the selected row decides first; the shown account counts only when the
    // selection doesn't already place the row on the transaction's own side.
    if (t->transfer && t->splits.empty()) {
        if (selected_account && selected_txn == id && t->account != *selected_account &&
            *t->transfer == *selected_account) {
            other_side = true;
        } else if (!(selected_account && selected_txn == id && t->account == *selected_account) && account &&
                   *t->transfer == *account && t->account != *account) {
            other_side = true;
        }
    }
    entry::TxnForm f;
    f.mode = entry::Mode::edit_of(id);
    f.date = model::fmt_date(t->date);
    f.number = t->number;
    f.payee = t->payee;
    f.memo = t->memo;
    if (other_side) {
        // A transfer of -50 from account 1 to account 2, seen from 2, opens as account 2, amount
        // 50.00, transfer to 1. Committing it stores the record that way round, which describes
        // the same movement.
        f.account = *t->transfer;
        f.amount = reg::two_decimals(-t->amount);
        f.target = entry::Target::transfer_to(t->account);
    } else {
        f.account = t->account;
        f.amount = reg::two_decimals(t->amount);
        if (t->transfer) f.target = entry::Target::transfer_to(*t->transfer);
        else if (!t->category.empty()) f.target = entry::Target::category_of(t->category);
    }
    for (const model::Split& s : t->splits) f.splits.push_back({s.category, reg::two_decimals(s.amount), s.memo});
    f.show_splits = !t->splits.empty();
    form = std::move(f);
    delete_armed = false;
}

void App::split_selected() {
    if (!form) {
        if (!selected_txn) return;
        edit_transaction(*selected_txn);
        if (!form) return;
        // A transaction with splits opens with them shown already.
        if (form->show_splits) return;
    }
    if (std::optional<std::string> refusal = form->toggle_splits()) status = *refusal;
}

// ---------------------------------------------------------------- commit

std::optional<std::string> App::commit_form(const entry::TxnForm& f) {
    // Every check runs before the ledger is touched, so a returned message means nothing was
    // changed.
    std::optional<model::Date> date = model::parse_date(f.date, today());
    if (!date) return "That date doesn't look right. Try 3/14/2026.";
    std::vector<model::Split> splits;
    for (const entry::SplitLine& line : f.splits) {
        if (line.absent()) continue;
        std::optional<double> v = model::parse_money(line.amount);
        if (!v) return "Each split amount should be a number, like -12.50.";
        splits.push_back({line.category, stored_amount(*v), std::string(model::trim(line.memo))});
    }
    std::string category;
    std::optional<uint32_t> transfer;
    if (f.target.kind == entry::Target::Kind::Category) category = f.target.category;
    else if (f.target.is_transfer()) transfer = f.target.account;
    double amount = 0;
    if (splits.empty()) {
        std::optional<double> v = model::parse_money(f.amount);
        if (!v) return "The amount should be a number, like -42.50 for money out.";
        amount = stored_amount(*v);
    } else if (splits.size() == 1) {
        // A single remaining line becomes a plain transaction: its category and amount replace the
        // row's own, and a transfer target is dropped.
        category = splits.front().category;
        amount = splits.front().amount;
        transfer.reset();
        splits.clear();
    } else {
        category.clear();
        double sum = 0.0;
        for (const model::Split& s : splits) sum += s.amount;
        // The sum is rounded again because adding cents in binary drifts: 0.1 + 0.2 gives
        // 0.30000000000000004.
        amount = stored_amount(sum);
        transfer.reset();
    }
    std::string payee(model::trim(f.payee));
    if (payee.empty() && amount == 0.0) return "Enter at least a payee and an amount.";
    if (transfer && *transfer == f.account) return "A transfer needs a different account.";

    uint64_t id = 0;
    size_t changed = 0;
    if (!f.mode.edit) {
        // Counting on from the largest id would wrap onto ids in use.
        std::optional<uint64_t> new_id = ledger.claim_id();
        if (!new_id) return model::NO_ROOM_FOR_TRANSACTION;
        model::Transaction t;
        t.id = *new_id;
        t.account = f.account;
        t.date = *date;
        t.number = std::string(model::trim(f.number));
        t.payee = payee;
        t.category = category;
        t.memo = std::string(model::trim(f.memo));
        t.amount = amount;
        t.transfer = transfer;
        t.splits = std::move(splits);
        t.cleared = model::Cleared::No;
        id = t.id;
        // Taken before the push, the size is the index the new transaction will have.
        changed = ledger.transactions.size();
        ledger.transactions.push_back(std::move(t));
        status = fmt::format("Entered {} for {} in {}.", model::money(amount), payee, ledger.account_name(f.account));
    } else {
        // The position in the id column is used as the index into the transactions, so the two
        // must be in step. An id that isn't found gives the column's size, which then lands on
        // end().
        const std::vector<uint64_t>& ids = account_facts().txn_id;
        auto it = ledger.transactions.begin() + (std::find(ids.begin(), ids.end(), f.mode.id) - ids.begin());
        if (it == ledger.transactions.end()) {
            // Removed while the row was open: nothing to change, and the
            // row has nothing left to edit.
            status = "That transaction no longer exists; nothing was saved.";
            return std::nullopt;
        }
        // The id and the cleared state are not written here, so an edit keeps both.
        it->account = f.account;
        it->date = *date;
        it->number = std::string(model::trim(f.number));
        it->payee = payee;
        it->category = category;
        it->memo = std::string(model::trim(f.memo));
        it->amount = amount;
        it->transfer = transfer;
        it->splits = std::move(splits);
        id = it->id;
        changed = static_cast<size_t>(it - ledger.transactions.begin());
        status = fmt::format("Saved changes to {}.", payee);
    }
    selected_txn = id;
    // edit_transaction reads this pair to choose the side, so a transfer reopens from the account
    // it was just saved in.
    selected_account = f.account;
    mark_txn_changed(f.mode.edit ? reg::Change::Edited : reg::Change::Entered, changed);
    return std::nullopt;
}

void App::delete_transaction(uint64_t id) {
    auto& txns = ledger.transactions;
    // Looked for in the compact column of ids, not through the records.
    const std::vector<uint64_t>& ids = account_facts().txn_id;
    auto first = std::find(ids.begin(), ids.end(), id);
    // The second search makes sure the id is unique, since only then does one index describe the
    // whole change.
    if (first != ids.end() && std::find(first + 1, ids.end(), id) == ids.end()) {
        // The one transaction with the id (as the program gives them).
        const auto at = static_cast<size_t>(first - ids.begin());
        txns.erase(txns.begin() + static_cast<std::ptrdiff_t>(at));
        mark_txn_changed(reg::Change::Deleted, at);
    } else {
        // Repeated ids are all removed here, and an id that isn't found removes nothing; neither
        // fits a single index, so the general change mark is used.
        txns.erase_if([&](const model::Transaction& t) { return t.id == id; });
        mark_changed();
    }
    selected_txn.reset();
    form.reset();
    status = "Transaction deleted.";
}

// ---------------------------------------------------------------- autofill

void App::autofill_from_payee(entry::TxnForm& f) {
    std::string typed(model::trim(f.payee));
    if (typed.empty()) return;
    std::string lowered = model::to_lower(typed);
    std::string name = typed;
    std::optional<std::string> only;
    size_t matches = 0;
    // The typed text completes to a known payee only when exactly one begins with it, ignoring
    // case. The search stops at the second match, and the text is then looked up as typed.
    for (const std::string& p : known_payees()) {
        if (!model::to_lower(p).starts_with(lowered)) continue;
        if (++matches > 1) break;
        only = p;
    }
    if (matches == 1) name = *only;
    const model::Transaction* last = ledger.last_for_payee(name);
    if (!last) return;
    f.payee = last->payee;
    // Only what is still unset gets filled: a chosen target, a typed amount or existing split
    // lines are left alone.
    if (f.target.kind == entry::Target::Kind::None && f.splits.empty()) {
        if (last->transfer) {
            // If the last transfer went into this row's account, the other end is the account it
            // came from: after 1 to 2, a row in 2 gets 1 as its target.
            f.target = entry::Target::transfer_to(*last->transfer == f.account ? last->account : *last->transfer);
        } else if (!last->category.empty()) {
            f.target = entry::Target::category_of(last->category);
        }
    }
    if (model::trim(f.amount).empty() && f.splits.empty()) {
        double a = last->amount;
        // Seen from the receiving account the amount changes sign; zero is left out so that it
        // doesn't become -0.0.
        if (last->account != f.account && last->transfer && *last->transfer == f.account && a != 0.0) a = -a;
        f.amount = reg::two_decimals(a);
    }
}

// ---------------------------------------------------------------- after the table

void App::apply_row_outcome(std::optional<entry::TxnForm> taken, entry::RowOutcome outcome) {
    if (escape_pressed && reg_escape_cancels) outcome.cancel = true;
    // The caller has moved the form out into `taken`, so a path that doesn't put it back closes
    // the row.
    if (!taken) return;
    if (outcome.message) status = *outcome.message;
    // The autofill runs before a submit is handled, so leaving the payee and submitting in one
    // frame commits the filled values. A cancel takes precedence over a submit.
    if (outcome.payee_left) autofill_from_payee(*taken);
    if (outcome.cancel) {
        status = "Changes are saved automatically.";
        return;
    }
    if (outcome.submit) {
        if (std::optional<std::string> err = commit_form(*taken)) {
            taken->error = std::move(err);
            form = std::move(taken);
        }
        return;
    }
    form = std::move(taken);
}

// True means the row is closed and the selection may move; false means the commit was refused and
// the row is open again with its error.
bool App::leave_edit() {
    if (!form) return true;
    entry::TxnForm f = std::move(*form);
    form.reset();
    // A new row without payee or splits is dropped when its amount is blank, unreadable or zero,
    // even if other fields were filled in. An edit always goes through commit_form.
    if (!f.mode.edit && f.splits.empty() && model::trim(f.payee).empty()) {
        std::optional<double> v = model::parse_money(f.amount);
        if (!v || *v == 0.0) return true;
    }
    if (std::optional<std::string> err = commit_form(f)) {
        f.error = std::move(err);
        form = std::move(f);
        return false;
    }
    return true;
}
