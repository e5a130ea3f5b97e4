// Applying an import: the plan's accounts, categories and transactions go
// into the ledger.

#include "import/apply.hpp"

#include <unordered_map>
#include <unordered_set>

#include "model/money.hpp"

namespace import {

namespace {

// Account names made unique ignoring ASCII letter case: Checking, then
// Checking 2, Checking 3, …
class AccountNames {
public:
    explicit AccountNames(const model::Ledger& ledger) {
        for (const model::Account& a : ledger.accounts) taken_.insert(lower_ascii(a.name));
    }

    std::string unique(const std::string& name) {
        const std::string base = lower_ascii(name);
        std::string candidate = name;
        if (taken_.contains(base)) {
            // Every counter up to the last one given for this name is taken,
            // since names are never freed here.
            uint64_t& last = last_counter_[base];
            uint64_t n = std::max<uint64_t>(last + 1, 2);
            while (taken_.contains(lower_ascii(name + " " + std::to_string(n)))) ++n;
            last = n;
            candidate = name + " " + std::to_string(n);
        }
        taken_.insert(lower_ascii(candidate));
        return candidate;
    }

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, uint64_t> last_counter_;
};

}  // namespace

ApplyResult apply(model::Ledger& ledger, const Parsed& parsed, const Targets& targets, const Plan& plan) {
    return apply(ledger, parsed, targets, plan, model::today());
}

ApplyResult apply(model::Ledger& ledger, const Parsed& parsed, const Targets& targets, const Plan& plan,
                  model::Date today) {
    ImportSummary summary;
    const auto target_of = [&](const std::string& name) {
        const auto t = targets.find(name);
        if (t != targets.end()) return t->second;
        const auto kind = parsed.kinds.find(name);
        return Target::New(kind != parsed.kinds.end() ? kind->second : guess_kind(name, parsed.kind));
    };

    // New accounts count on from the largest id: past the largest 32-bit id
    // they would wrap to ids that other accounts have. Looked at before
    // anything changes, so that a refused import leaves the ledger as it was.
    uint64_t new_accounts = 0;
    for (const std::string& name : parsed.accounts) new_accounts += target_of(name).is_new ? 1 : 0;
    // One above the largest id, the accounts made here included.
    const uint32_t first_id = ledger.next_account_id();
    if (new_accounts > 0 && (first_id == 0 || new_accounts - 1 > UINT32_MAX - first_id)) {
        return {std::nullopt, model::NO_ROOM_FOR_ACCOUNT};
    }

    // 1. Hidden destinations are shown again.
    std::unordered_map<uint32_t, size_t> by_id;  // the first account of each id
    for (size_t i = 0; i < ledger.accounts.size(); ++i) by_id.try_emplace(ledger.accounts[i].id, i);
    for (const std::string& name : parsed.accounts) {
        const Target t = target_of(name);
        if (t.is_new) continue;
        const auto found = by_id.find(t.id);
        if (found == by_id.end()) continue;
        model::Account* a = &ledger.accounts[found->second];
        if (a->closed) {
            a->closed = false;
            ++summary.shown_again;
        }
    }

    // 2. The new accounts, opening on their earliest line.
    std::unordered_map<std::string_view, model::Date> earliest;
    for (const PlanEntry& e : plan.entries) {
        if (e.row >= parsed.rows.size()) continue;
        const CsvRow& r = parsed.rows[e.row];
        const auto [it, added] = earliest.try_emplace(r.account, r.date);
        if (!added && r.date < it->second) it->second = r.date;
    }
    std::unordered_map<std::string, uint32_t> made;
    AccountNames names(ledger);
    uint32_t next_id = first_id;
    for (const std::string& name : parsed.accounts) {
        const Target t = target_of(name);
        if (!t.is_new) continue;
        std::optional<model::Date> first;
        if (const auto e = earliest.find(name); e != earliest.end()) first = e->second;
        double opening_balance = 0.0;
        if (const auto o = plan.openings.find(name); o != plan.openings.end()) {
            opening_balance = o->second.amount;
            if (!first || o->second.date < *first) first = o->second.date;
        }
        model::Account a;
        a.id = next_id++;
        a.name = names.unique(name);
        a.kind = t.kind;
        a.opening_balance = opening_balance;
        a.opening_date = first.value_or(today);
        a.closed = false;
        made.insert_or_assign(name, a.id);
        ledger.accounts.push_back(std::move(a));
        ++summary.new_accounts;
    }

    // 3. The new categories.
    std::unordered_set<std::string> have;
    for (const model::Category& c : ledger.categories) have.insert(c.name);
    for (const auto& [path, kind] : plan.new_categories) {
        if (!have.insert(path).second) continue;
        ledger.categories.push_back({path, kind});
        ++summary.new_categories;
    }

    // 4. One transaction per entry.
    // A destination whose account is gone takes nothing: its lines would
    // belong to no account.
    const auto id_of = [&](const AcctRef& ref) -> std::optional<uint32_t> {
        if (!ref.is_new) return by_id.contains(ref.id) ? std::optional<uint32_t>(ref.id) : std::nullopt;
        const auto m = made.find(ref.name);
        if (m == made.end()) return std::nullopt;
        return m->second;
    };
    model::make_room_for(ledger.transactions, plan.entries.size());
    for (const PlanEntry& e : plan.entries) {
        if (e.row >= parsed.rows.size()) continue;
        const auto account = id_of(e.account);
        if (!account) continue;
        std::optional<uint32_t> transfer;
        if (e.transfer) transfer = id_of(*e.transfer);
        if (transfer == account) transfer.reset();

        // Past the largest id, counting on would wrap onto ids in use.
        const std::optional<uint64_t> id = ledger.claim_id();
        if (!id) {
            summary.out_of_ids = true;
            break;
        }
        const CsvRow& r = parsed.rows[e.row];
        model::Transaction t;
        t.id = *id;
        t.account = *account;
        t.date = r.date;
        t.number = r.number;
        t.payee = r.payee;
        // The category as the plan made it: never more than the ledger holds.
        if (!transfer) t.category = model::bounded_category(r.category);
        t.memo = r.memo;
        t.amount = r.amount;
        t.cleared = r.cleared;
        t.transfer = transfer;
        ledger.transactions.push_back(std::move(t));
        ++summary.added;
    }

    // 5. Parents of the new categories, kinds of their top levels, order.
    ledger.normalize_categories();
    return {summary, {}};
}

}  // namespace import
