#include "plaid/apply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "model/money.hpp"

namespace plaid {

namespace {

// Where a download may match: an account, a day and an amount in whole
// cents as that account sees it.
struct CandidateKey {
    uint32_t account;
    int32_t day;  // year, month and day packed; only compared
    int64_t cents;
    bool operator==(const CandidateKey&) const = default;
};

struct CandidateHash {
    size_t operator()(const CandidateKey& k) const {
        uint64_t h = (static_cast<uint64_t>(k.account) << 32) ^ static_cast<uint32_t>(k.day);
        h ^= static_cast<uint64_t>(k.cents) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return std::hash<uint64_t>()(h * 0xff51afd7ed558ccdull);
    }
};

int32_t pack(model::Date d) { return (d.year * 16 + d.month) * 32 + d.day; }

// A payee's latest categorised transaction that is no download of ours.
struct Remembered {
    bool known = false;
    model::Date date;
    uint64_t id = 0;
    size_t index = 0;  // position in the ledger's transactions
    bool inflow = false;
};

model::CatKind kind_of_new(std::string_view path) {
    return model::equals_ascii_nocase(model::cat_top(path), "income") ? model::CatKind::Income
                                                                      : model::CatKind::Expense;
}

}  // namespace

std::string sync_stamp(const model::LocalTime& t) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.date.year, t.date.month, t.date.day, t.hour, t.minute);
}

ApplyCounts apply(model::Ledger& ledger, const std::string& item_id, const SyncResult& result) {
    return apply(ledger, item_id, result, model::local_now());
}

ApplyCounts apply(model::Ledger& ledger, const std::string& item_id, const SyncResult& result,
                  const model::LocalTime& now) {
    ApplyCounts counts;
    PlaidData& state = ledger.plaid;
    // Read through std::as_const: a save running meanwhile keeps aside each
    // transaction reached for changing, so only the changed are reached so.
    model::TxnList& txns = ledger.transactions;

    // 1. Bank account to ledger account; of two links naming the same bank
    // account the higher ledger account wins (links go by ascending id).
    std::unordered_map<std::string, uint32_t> account_map;
    std::unordered_set<uint32_t> mapped_accounts;
    for (const auto& [id, link] : state.links) {
        if (link.item_id == item_id) account_map[link.account_id] = id;
    }
    for (const auto& [bank, id] : account_map) mapped_accounts.insert(id);

    // 2. Withdrawn downloads: only what a merge created is deleted; a match
    // to the user's own transaction just loses its link.
    std::unordered_set<uint64_t> doomed;
    for (const std::string& bank_id : result.removed) {
        auto it = state.txns.find(bank_id);
        if (it == state.txns.end()) continue;
        uint64_t id = it->second;
        state.txns.erase(it);
        if (state.created.erase(id)) doomed.insert(id);
    }
    if (!doomed.empty()) {
        size_t before = txns.size();
        txns.erase_if([&](const model::Transaction& t) { return doomed.contains(t.id); });
        counts.removed = before - txns.size();
    }

    // 3. Changed downloads: their date and (without splits) their amount.
    if (!result.modified.empty()) {
        std::unordered_map<uint64_t, size_t> first_at;
        first_at.reserve(txns.size());
        for (size_t i = 0; i < txns.size(); ++i) first_at.try_emplace(std::as_const(txns)[i].id, i);
        for (const BankTxn& b : result.modified) {
            auto known = state.txns.find(b.transaction_id);
            if (known == state.txns.end()) continue;
            auto at = first_at.find(known->second);
            if (at == first_at.end()) continue;
            model::Transaction& t = txns[at->second];
            if (b.date) t.date = *b.date;
            if (t.splits.empty()) {
                // A transfer matched from its other account sees the amount
                // negated; the transaction keeps its own account's sign.
                auto account = account_map.find(b.account_id);
                const bool other_side = account != account_map.end() && t.transfer &&
                                        *t.transfer == account->second && t.account != account->second;
                t.amount = other_side ? -b.amount : b.amount;
            }
            ++counts.updated;
        }
    }

    if (!result.added.empty()) {
        // 4. What a download may match: transactions no download is linked
        // to yet, under their account and, for transfers, under the other
        // account with the amount it sees. Only linked accounts can match.
        std::unordered_set<uint64_t> linked;
        linked.reserve(state.txns.size());
        for (const auto& [bank_id, id] : state.txns) linked.insert(id);
        std::unordered_map<CandidateKey, std::vector<uint64_t>, CandidateHash> candidates;
        for (const model::Transaction& t : std::as_const(txns)) {
            bool own = mapped_accounts.contains(t.account);
            bool other = t.transfer && mapped_accounts.contains(*t.transfer);
            if ((!own && !other) || linked.contains(t.id)) continue;
            int32_t day = pack(t.date);
            if (own) candidates[{t.account, day, model::whole_cents(t.amount)}].push_back(t.id);
            if (other) candidates[{*t.transfer, day, model::whole_cents(-t.amount)}].push_back(t.id);
        }

        // 5. Payee memory, for the payees the downloads name: the latest
        // categorised plain transaction of each that no merge created.
        std::vector<std::string> payee_keys;
        payee_keys.reserve(result.added.size());
        std::unordered_map<std::string, Remembered> memory;
        for (const BankTxn& b : result.added) {
            payee_keys.push_back(model::to_lower(b.payee));
            memory.try_emplace(payee_keys.back());
        }
        for (size_t i = 0; i < txns.size(); ++i) {
            const model::Transaction& t = std::as_const(txns)[i];
            if (t.transfer || !t.splits.empty() || t.category.empty() || t.payee.empty()) continue;
            auto m = memory.find(model::to_lower(t.payee));
            if (m == memory.end() || state.created.contains(t.id)) continue;
            Remembered& r = m->second;
            if (!r.known || t.date > r.date || (t.date == r.date && t.id > r.id)) {
                r = {true, t.date, t.id, i, t.amount >= 0};
            }
        }

        // 6. The downloads themselves.
        std::unordered_set<std::string_view> category_names;
        category_names.reserve(ledger.categories.size());
        for (const model::Category& c : ledger.categories) category_names.insert(c.name);
        std::vector<std::string> new_categories;
        std::unordered_set<std::string> new_category_set;
        model::make_room_for(txns, result.added.size());
        for (size_t k = 0; k < result.added.size(); ++k) {
            const BankTxn& b = result.added[k];
            if (state.txns.contains(b.transaction_id)) continue;
            if (b.pending) {
                ++counts.pending;
                continue;
            }
            auto account = account_map.find(b.account_id);
            if (account == account_map.end() || !b.date) continue;

            auto match = candidates.find({account->second, pack(*b.date), model::whole_cents(b.amount)});
            if (match != candidates.end() && !match->second.empty()) {
                state.txns[b.transaction_id] = match->second.back();
                match->second.pop_back();
                ++counts.matched;
                continue;
            }

            // Past the largest id, counting on would wrap onto ids in use.
            const std::optional<uint64_t> id = ledger.claim_id();
            if (!id) {
                counts.out_of_ids = true;
                break;
            }
            const Remembered& r = memory[payee_keys[k]];
            // The bank's category is cut to what the ledger holds; the
            // user's own already fits.
            const std::string category(r.known && r.inflow == (b.amount >= 0) ? std::as_const(txns)[r.index].category
                                                                              : model::bounded_category(b.category));
            if (!category.empty() && !category_names.contains(category) && new_category_set.insert(category).second) {
                new_categories.push_back(category);
            }

            model::Transaction t;
            t.id = *id;
            t.account = account->second;
            t.date = *b.date;
            t.number = b.check_number;
            t.payee = b.payee;
            t.category = category;
            t.amount = b.amount;
            t.cleared = model::Cleared::Cleared;
            txns.push_back(std::move(t));
            state.txns[b.transaction_id] = std::as_const(txns).back().id;
            state.created.insert(std::as_const(txns).back().id);
            ++counts.added;
        }

        // 7. New categories (their parents come with the tidying).
        for (std::string& path : new_categories) {
            model::CatKind kind = kind_of_new(path);
            ledger.categories.push_back({std::move(path), kind});
        }
    }
    ledger.normalize_categories();

    // 8. Where the next sync starts. A merge that stopped short stays
    // where it was, so the downloads it couldn't take come again.
    if (counts.out_of_ids) return counts;
    for (PlaidItem& item : state.items) {
        if (item.item_id != item_id) continue;
        item.cursor = result.next_cursor;
        item.last_sync = sync_stamp(now);
        item.last_error.reset();
        break;
    }
    return counts;
}

void add_first_sync_accounts(const model::Ledger& ledger, const std::string& item_id, PendingBalances& pending) {
    const PlaidItem* item = ledger.plaid.item(item_id);
    if (!item || !item->cursor.empty()) return;
    std::unordered_set<uint32_t> linked;
    for (const auto& [id, link] : ledger.plaid.links) {
        if (link.item_id == item_id) linked.insert(id);
    }
    if (linked.empty()) return;
    std::unordered_set<uint32_t> used;
    for (const model::Transaction& t : ledger.transactions) {
        if (linked.contains(t.account)) used.insert(t.account);
        if (t.transfer && linked.contains(*t.transfer)) used.insert(*t.transfer);
    }
    for (const auto& [id, link] : ledger.plaid.links) {
        if (link.item_id != item_id || used.contains(id)) continue;
        bool listed = std::any_of(pending.begin(), pending.end(), [id = id](const auto& p) { return p.first == id; });
        if (!listed) pending.emplace_back(id, link.account_id);
    }
}

void set_opening_balances(model::Ledger& ledger, const PendingBalances& pending,
                          const std::vector<BankAccount>& accounts) {
    if (pending.empty()) return;
    struct Seen {
        double sum = 0;
        std::optional<model::Date> earliest;
    };
    std::unordered_map<uint32_t, Seen> seen;
    for (const auto& [account, bank] : pending) seen.try_emplace(account);
    auto note = [](Seen& s, model::Date d) {
        if (!s.earliest || d < *s.earliest) s.earliest = d;
    };
    for (const model::Transaction& t : std::as_const(ledger.transactions)) {
        if (auto it = seen.find(t.account); it != seen.end()) {
            it->second.sum += t.amount;
            note(it->second, t.date);
        }
        if (!t.transfer) continue;
        if (auto it = seen.find(*t.transfer); it != seen.end()) {
            it->second.sum -= t.amount;
            note(it->second, t.date);
        }
    }
    for (const auto& [account_id, bank_id] : pending) {
        std::optional<double> balance;
        for (const BankAccount& b : accounts) {
            if (b.account_id != bank_id) continue;
            balance = b.ledger_balance();
            break;
        }
        model::Account* a = ledger.account(account_id);
        if (!a) continue;
        const Seen& s = seen[account_id];
        // (+ 0.0: a balance that rounds to nothing is stored as 0, not -0.)
        if (balance) a->opening_balance = model::round_cents(*balance - s.sum) + 0.0;
        if (s.earliest) a->opening_date = *s.earliest;
    }
}

}  // namespace plaid
