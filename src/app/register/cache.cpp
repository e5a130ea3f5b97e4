// The register's results, computed in one pass each and kept until what they
// depend on changes: the ledger (its revision, or the dirty flag), the
// account or scope shown, the tab, the filters, the search, the pick and
// today's date. A plain, uncached reading of the same rules is what the
// tests compare these against.
#include "app/register/cache.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "app/app.hpp"

// ---------------------------------------------------------------- freshness

namespace {

int current_frame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1; }

}  // namespace

reg::ShownKey reg::key_of(const App& app, bool with_filters) {
    reg::ShownKey k;
    k.account = app.account;
    if (app.scope) {
        if (const auto* g = std::get_if<RegisterScope::Group>(&app.scope->value)) {
            k.scope_kind = 0;
            k.scope_group = g->name;
        } else {
            k.scope_kind = 1;
            k.scope_account_kind = static_cast<uint8_t>(std::get<RegisterScope::Kind>(app.scope->value).kind);
        }
    }
    if (!with_filters) return k;
    k.tab = static_cast<uint8_t>(app.register_view);
    k.date_filter = static_cast<uint8_t>(app.date_filter);
    k.status_filter = static_cast<uint8_t>(app.status_filter);
    k.pick = app.chart_pick;
    k.search = app.search;
    k.today = app.today();
    return k;
}

reg::Stamp App::reg_stamp() const { return {true, revision, before_frames ? -1 : current_frame(), dirty}; }

void App::prepare_first_frame() {
    if (dirty) return;
    before_frames = true;
    shown_rows();
    before_frames = false;
}

void App::note_save_bump() {
    saved_revision = revision;
    saved_frame = current_frame();
}

bool App::reg_fresh(const reg::Stamp& s) const {
    if (!s.valid) return false;
    if (s.revision != revision) {
        // Built in the frame whose end saved, after the frame's last change:
        // the save's bump changed nothing it was built from.
        return !dirty && s.while_dirty && s.revision + 1 == revision && revision == saved_revision &&
               saved_frame >= 0 && s.frame == saved_frame;
    }
    if (!dirty) return true;
    // Marked changed: only what was built after that, in this frame, stands.
    int frame = current_frame();
    return s.while_dirty && frame >= 0 && s.frame == frame;
}

void App::mark_cleared_changed(const std::vector<size_t>& changed) {
    reg::Cache& c = reg_cache;
    // What is current now and reads no cleared state stays current.
    const bool facts = reg_fresh(c.facts_stamp);
    const bool rows = c.rows && reg_fresh(c.rows_stamp);
    const bool categories = reg_fresh(c.categories_stamp);
    const bool texts = reg_fresh(c.texts_stamp);
    const bool payees = reg_fresh(c.payees_stamp);
    const bool selection = reg_fresh(c.selection_stamp);
    const bool deletion = reg_fresh(delete_effect_cache.stamp);
    const bool categories_going = reg_fresh(c.categories_started);
    const bool texts_going = reg_fresh(c.texts_started);
    const bool payees_going = reg_fresh(c.payees_started);
    // The shown rows read the states only through the status filter; the
    // chart and the entry row's slot follow the shown rows.
    const bool shown = c.shown && reg_fresh(c.shown_stamp) && c.shown_key.status_filter == 0;
    const bool chart = shown && c.chart && reg_fresh(c.chart_stamp);
    const bool slot = shown && reg_fresh(c.slot_stamp);
    // Under a status filter one dot's click leaves every other row's choice
    // standing: its transaction's rows are filtered again alone, as after an
    // edit of it. (Not while another change waits to be filtered.)
    const bool shown_patched = !shown && changed.size() == 1 && rows && c.shown && reg_fresh(c.shown_stamp) &&
                               c.shown_source == c.builds.rows &&
                               !(c.shown_patch.stamp.valid && reg_fresh(c.shown_patch.stamp));
    const pages::Fresh pages = pages_fresh();
    mark_transactions_changed(changed);
    const reg::Stamp now = reg_stamp();
    if (facts) {
        c.facts.update_cleared(ledger, changed);
        c.facts_stamp = now;
    }
    if (rows) c.rows_stamp = now;
    if (categories) c.categories_stamp = now;
    if (texts) c.texts_stamp = now;
    if (payees) c.payees_stamp = now;
    if (selection) c.selection_stamp = now;
    if (deletion) delete_effect_cache.stamp = now;
    if (categories_going) c.categories_started = now;
    if (texts_going) c.texts_started = now;
    if (payees_going) c.payees_started = now;
    if (shown) c.shown_stamp = now;
    if (shown_patched) c.shown_patch = {now, reg::Change::Edited, changed.front()};
    if (chart) c.chart_stamp = now;
    if (slot) c.slot_stamp = now;
    pages_cleared_changed(pages);
}

const reg::AccountFacts& App::account_facts() {
    if (!reg_fresh(reg_cache.facts_stamp)) build_facts();
    return reg_cache.facts;
}

void App::build_facts() {
    reg::Cache& c = reg_cache;
    // The indexes the register page asks for in this frame (for its tab or
    // its search) are read in the same pass: each transaction's record is
    // read once for all of them.
    const bool register_page = view == View::Register;
    const bool categories = register_page && (register_view != RegisterView::Transactions || !search.empty()) &&
                            !reg_fresh(c.categories_stamp);
    const bool texts = categories && !search.empty() && !reg_fresh(c.texts_stamp);
    const size_t n = ledger.transactions.size();
    // Only the text index makes the pass heavy enough to share out below a
    // very big ledger.
    const size_t pieces = reg::pieces_for(&c.workers, n, !texts);
    c.facts.start(ledger);
    c.facts.begin_pieces(ledger, pieces);
    if (categories) {
        c.categories.start(ledger);
        c.categories.begin_pieces(pieces, n);
        c.categories_started = {};
    }
    if (texts) {
        c.texts.start(ledger);
        c.texts.begin_pieces(pieces, n);
        c.texts_started = {};
    }
    reg::run_pieces(&c.workers, pieces, [&](size_t k) {
        const size_t from = reg::piece_start(n, pieces, k), to = reg::piece_start(n, pieces, k + 1);
        // A few hundred records at a time: each is still in the cache when
        // the next index reads it.
        constexpr size_t BLOCK = 256;
        for (size_t b = from; b < to; b += BLOCK) {
            const size_t e = std::min(to, b + BLOCK);
            c.facts.read(ledger, k, b, e);
            if (categories) c.categories.read(ledger, k, b, e);
            if (texts) c.texts.read(ledger, k, b, e);
        }
    });
    c.facts.end_pieces(ledger, &c.workers);
    const reg::Stamp now = reg_stamp();
    c.facts_stamp = now;
    ++c.builds.facts;
    if (categories) {
        c.categories.end_pieces(&c.workers, n);
        c.categories_stamp = now;
        ++c.builds.categories;
    }
    if (texts) {
        c.texts.end_pieces(&c.workers, n);
        c.texts_stamp = now;
        ++c.builds.texts;
    }
}

namespace {

// Builds an index, or a part of it, going on from an earlier part while the
// ledger is unchanged since that part began. True once it is whole.
template <class Index>
bool build_index(App& app, Index& index, reg::Stamp& stamp, reg::Stamp& started, uint64_t& builds,
                 reg::StepBudget& budget) {
    if (app.reg_fresh(stamp)) return true;
    // Wanted now: in pieces side by side, from the start (what idle frames
    // read of it is read again, more quickly than one thread goes on).
    if constexpr (requires { index.build(app.ledger, &app.reg_cache.workers); }) {
        if (budget.all_at_once()) {
            index.build(app.ledger, &app.reg_cache.workers);
            stamp = app.reg_stamp();
            started = {};
            ++builds;
            return true;
        }
    }
    if (!app.reg_fresh(started)) {
        index.start(app.ledger);
        started = app.reg_stamp();
    }
    for (;;) {
        const size_t n = budget.next();
        if (n == 0) return false;
        if (index.step(app.ledger, n)) break;
    }
    stamp = app.reg_stamp();
    started = {};
    ++builds;
    return true;
}

}  // namespace

const std::vector<std::string>& App::known_payees() {
    reg::Cache& c = reg_cache;
    reg::StepBudget all = reg::StepBudget::unbounded();
    build_index(*this, c.payees, c.payees_stamp, c.payees_started, c.builds.payees, all);
    return c.payees.list();
}

const reg::CategoryIndex& App::category_index() {
    reg::Cache& c = reg_cache;
    reg::StepBudget all = reg::StepBudget::unbounded();
    build_index(*this, c.categories, c.categories_stamp, c.categories_started, c.builds.categories, all);
    return c.categories;
}

const reg::TextIndex& App::text_index() {
    reg::Cache& c = reg_cache;
    reg::StepBudget all = reg::StepBudget::unbounded();
    build_index(*this, c.texts, c.texts_stamp, c.texts_started, c.builds.texts, all);
    return c.texts;
}

bool App::warm_register() { return warm_register(reg::StepBudget::time(IDLE_BUILD_TIME)); }

bool App::warm_register(reg::StepBudget budget) {
    reg::Cache& c = reg_cache;
    if (dirty) return false;
    // A part of one index per idle frame, so that none of them stutters.
    // First the accounts' own lists, which a click on a cleared dot sums
    // (one walk of two columns).
    if (reg_fresh(c.facts_stamp) && !c.facts.touching_kept && c.facts.build_touching()) return true;
    if (!reg_fresh(c.categories_stamp))
        build_index(*this, c.categories, c.categories_stamp, c.categories_started, c.builds.categories, budget);
    else if (!reg_fresh(c.texts_stamp))
        build_index(*this, c.texts, c.texts_stamp, c.texts_started, c.builds.texts, budget);
    else if (!reg_fresh(c.payees_stamp))
        build_index(*this, c.payees, c.payees_stamp, c.payees_started, c.builds.payees, budget);
    else return false;
    return true;
}

double App::account_balance(uint32_t id) {
    const reg::AccountFacts& f = account_facts();
    uint32_t s = f.slot_of(id);
    return s == reg::AccountFacts::NO_SLOT ? 0.0 : f.balance[s];
}

double App::account_cleared_balance(uint32_t id) {
    const reg::AccountFacts& f = account_facts();
    uint32_t s = f.slot_of(id);
    return s == reg::AccountFacts::NO_SLOT ? 0.0 : f.cleared[s];
}

double App::net_worth() { return account_facts().net_worth; }

bool App::has_uncleared(uint32_t id) {
    const reg::AccountFacts& f = account_facts();
    uint32_t s = f.slot_of(id);
    if (s != reg::AccountFacts::NO_SLOT) return f.uncleared[s] != 0;
    // Transactions may still name an account that is gone.
    const model::TxnList& txns = ledger.transactions;
    return std::any_of(txns.begin(), txns.end(), [&](const model::Transaction& t) {
        return t.cleared == model::Cleared::No && t.touches(id);
    });
}

bool App::selected_txn_exists() {
    if (!selected_txn) return false;
    reg::Cache& c = reg_cache;
    if (!reg_fresh(c.selection_stamp) || c.selection_id != selected_txn) {
        const uint64_t id = *selected_txn;
        const std::vector<uint64_t>& ids = account_facts().txn_id;
        c.selection_exists = std::find(ids.begin(), ids.end(), id) != ids.end();
        c.selection_id = selected_txn;
        c.selection_stamp = reg_stamp();
    }
    return c.selection_exists;
}

reg::EntrySlot App::entry_slot_of(const std::vector<reg::Row>& rows, const entry::TxnForm& f) {
    reg::Cache& c = reg_cache;
    // Only the current shown rows are kept track of: they stay as they are
    // until the next build.
    const bool current = c.shown && &c.shown->rows == &rows;
    if (current && reg_fresh(c.slot_stamp) && c.slot_source == c.builds.shown && c.slot_edit == f.mode.edit &&
        c.slot_id == f.mode.id && c.slot_account == f.account)
        return c.slot;
    reg::EntrySlot slot = reg::entry_slot(rows, ledger, f.mode.edit, f.mode.id, f.account);
    if (current) {
        c.slot = slot;
        c.slot_source = c.builds.shown;
        c.slot_edit = f.mode.edit;
        c.slot_id = f.mode.id;
        c.slot_account = f.account;
        c.slot_stamp = reg_stamp();
    }
    return slot;
}
