// Building the import plan. A pure computation over the ledger, the
// statement and the chosen destinations: nothing changes and nothing fails.

#include "import/plan.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "model/money.hpp"

namespace import {

namespace {

using model::whole_cents;

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// A ledger side of a transaction: account, day and whole cents. (Day
// numbers of every date the date type holds fit 32 bits.)
struct SideKey {
    int64_t cents;
    uint32_t account;
    int32_t day;
    bool operator==(const SideKey&) const = default;
};

SideKey side(uint32_t account, int64_t day, int64_t cents) {
    return {cents, account, static_cast<int32_t>(day)};
}

// How many ledger sides each (account, day, cents) has, and whether one of
// them is the far side of a transfer. Open addressing in one array: the
// table is filled from every ledger transaction each time a plan is built,
// so it must cost little more than the pass over the ledger.
class SideCounts {
public:
    struct Slot {
        SideKey key{};
        uint32_t count = 0;
        bool used = false;
        bool transfer_side = false;
    };

    // Room for `sides` keys at most.
    explicit SideCounts(size_t sides) {
        size_t capacity = 16;
        while (capacity < sides * 2) capacity *= 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
    }

    void add(const SideKey& key, bool transfer_side) {
        Slot* s = lookup(key, true);
        ++s->count;
        s->transfer_side = s->transfer_side || transfer_side;
    }
    // The slot of `key`, or nullptr when the ledger has no such side.
    Slot* find(const SideKey& key) { return lookup(key, false); }

private:
    Slot* lookup(const SideKey& key, bool insert) {
        size_t i = hash(key) & mask_;
        while (slots_[i].used) {
            if (slots_[i].key == key) return &slots_[i];
            i = (i + 1) & mask_;
        }
        if (!insert) return nullptr;
        slots_[i].used = true;
        slots_[i].key = key;
        return &slots_[i];
    }
    static size_t hash(const SideKey& k) {
        return static_cast<size_t>(mix(mix(k.account ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.day)) << 32)) ^
                                       static_cast<uint64_t>(k.cents)));
    }

    std::vector<Slot> slots_;  // never more than half full
    size_t mask_ = 0;
};

int64_t saturating_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// What the plan needs to know of one statement account.
struct StmtAccount {
    std::string name;
    AcctRef ref;
    // Statement accounts that go into the same ledger account share this
    // number; it stands for the ref when pairing transfers.
    uint32_t ref_number = 0;
    uint64_t lines = 0;
    uint64_t already_here = 0;
};

class StmtAccounts {
public:
    StmtAccounts(const Parsed& parsed, const Targets& targets) : targets_(targets) {
        for (const std::string& name : parsed.accounts) find(name);
    }

    size_t find(const std::string& name) {
        const auto it = index_.find(name);
        if (it != index_.end()) return it->second;
        StmtAccount a;
        a.name = name;
        const auto t = targets_.find(name);
        if (t != targets_.end() && !t->second.is_new) {
            a.ref = AcctRef::Existing(t->second.id);
            const auto [r, added] = existing_numbers_.try_emplace(t->second.id, next_number_);
            if (added) ++next_number_;
            a.ref_number = r->second;
        } else {
            a.ref = AcctRef::New(name);
            a.ref_number = next_number_++;
        }
        list_.push_back(std::move(a));
        index_.emplace(name, list_.size() - 1);
        return list_.size() - 1;
    }
    StmtAccount& operator[](size_t i) { return list_[i]; }
    const std::vector<StmtAccount>& all() const { return list_; }

private:
    const Targets& targets_;
    std::vector<StmtAccount> list_;
    std::unordered_map<std::string, size_t> index_;
    std::unordered_map<uint32_t, uint32_t> existing_numbers_;
    uint32_t next_number_ = 0;
};

// The inflows of one amount on one day, waiting for an outflow from another
// account: a queue per account, and the queues' first rows in row order, so
// that the earliest row of any other account is found at once however many
// rows and accounts there are.
struct Inflows {
    struct Queue {
        std::vector<uint64_t> rows;
        size_t head = 0;
    };
    std::unordered_map<uint32_t, Queue> queues;     // by ref number
    std::set<std::pair<uint64_t, uint32_t>> heads;  // (first row, ref number)

    void add(uint64_t row, uint32_t ref) {
        Queue& q = queues[ref];
        if (q.head == q.rows.size()) heads.emplace(row, ref);
        q.rows.push_back(row);
    }
    // The earliest waiting row of an account other than `ref`.
    const std::pair<uint64_t, uint32_t>* first_not_of(uint32_t ref) const {
        auto it = heads.begin();
        if (it != heads.end() && it->second == ref) ++it;
        return it == heads.end() ? nullptr : &*it;
    }
    void take(std::pair<uint64_t, uint32_t> head) {
        heads.erase(head);
        Queue& q = queues[head.second];
        ++q.head;
        if (q.head < q.rows.size()) heads.emplace(q.rows[q.head], head.second);
    }
};

struct DayAmount {
    int64_t cents;
    int64_t day;
    bool operator==(const DayAmount&) const = default;
};
struct DayAmountHash {
    size_t operator()(const DayAmount& k) const {
        return static_cast<size_t>(mix(static_cast<uint64_t>(k.cents) ^ mix(static_cast<uint64_t>(k.day))));
    }
};

constexpr uint64_t UNMATCHED = UINT64_MAX;

// The days around a transfer's date on which the other side of a stored
// transfer may stand: a transfer matched across days is kept on the
// outflow's date only.
constexpr int64_t TRANSFER_WINDOW = 3;

// Whether `text`, lower-cased, contains `word` (lower-case ASCII). Plain
// ASCII text is searched as it is; only other text is lower-cased first.
bool contains_lowered(std::string_view text, std::string_view word) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return model::to_lower(text).find(word) != std::string::npos;
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (model::equals_ascii_nocase(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

}  // namespace

bool is_opening_balance(const CsvRow& row) {
    if (!contains_lowered(row.payee, "opening balance")) return false;
    if (row.category.empty()) return true;
    if (model::equals_ascii_nocase(row.category, "adjustment")) return true;
    return contains_lowered(row.category, "opening");
}

Targets default_targets(const model::Ledger& ledger, const Parsed& parsed) {
    std::unordered_map<std::string, uint32_t> by_name;  // ASCII-lowered name to first id
    for (const model::Account& a : ledger.accounts) by_name.try_emplace(lower_ascii(a.name), a.id);

    Targets targets;
    for (const std::string& name : parsed.accounts) {
        if (const auto it = by_name.find(lower_ascii(name)); it != by_name.end()) {
            targets.insert_or_assign(name, Target::Existing(it->second));
            continue;
        }
        const auto mask = parsed.masks.find(name);
        if (mask != parsed.masks.end() && !mask->second.empty()) {
            std::optional<uint32_t> found;
            for (const model::Account& a : ledger.accounts) {
                if (a.closed) continue;
                if (a.name.find(mask->second) != std::string::npos) {
                    found = a.id;
                    break;
                }
                const auto link = ledger.plaid.links.find(a.id);
                if (link != ledger.plaid.links.end() && link->second.mask == mask->second) {
                    found = a.id;
                    break;
                }
            }
            if (found) {
                targets.insert_or_assign(name, Target::Existing(*found));
                continue;
            }
        }
        const auto kind = parsed.kinds.find(name);
        targets.insert_or_assign(name, Target::New(kind != parsed.kinds.end() ? kind->second
                                                                             : guess_kind(name, parsed.kind)));
    }
    return targets;
}

std::vector<std::string> hidden_targets(const model::Ledger& ledger, const Parsed& parsed,
                                        const Targets& targets) {
    std::unordered_map<uint32_t, bool> closed;  // of the first account of each id
    for (const model::Account& a : ledger.accounts) closed.try_emplace(a.id, a.closed);
    std::vector<std::string> hidden;
    for (const std::string& name : parsed.accounts) {
        const auto t = targets.find(name);
        if (t == targets.end() || t->second.is_new) continue;
        const auto c = closed.find(t->second.id);
        if (c != closed.end() && c->second) hidden.push_back(name);
    }
    return hidden;
}

Plan Plan::build(const model::Ledger& ledger, const Parsed& parsed, const Targets& targets) {
    Plan plan;
    const std::vector<CsvRow>& rows = parsed.rows;

    // 1. Every ledger side, counted: a transfer is found from both of its
    // accounts. Which sides are the far side of a transfer is kept too, for
    // lines of a transfer stored on its other side's date.
    size_t sides = ledger.transactions.size();
    for (const model::Transaction& t : ledger.transactions) sides += t.transfer ? 1 : 0;
    SideCounts counts(sides);
    for (const model::Transaction& t : ledger.transactions) {
        const int64_t day = t.date.days();
        counts.add(side(t.account, day, whole_cents(t.amount)), false);
        if (t.transfer) counts.add(side(*t.transfer, day, whole_cents(-t.amount)), true);
    }

    // The first ledger account of each id, for opening balances.
    std::unordered_map<uint32_t, const model::Account*> accounts_by_id;
    for (const model::Account& a : ledger.accounts) accounts_by_id.try_emplace(a.id, &a);

    // Whether a category is a transfer category, once per distinct text.
    std::unordered_map<std::string_view, bool> transfer_categories;
    const auto is_transfer = [&](const std::string& category) {
        const auto [it, added] = transfer_categories.try_emplace(category, false);
        if (added) it->second = model::is_transfer_category(category);
        return it->second;
    };

    StmtAccounts stmt(parsed, targets);
    std::vector<size_t> row_account(rows.size());

    // 2. Lines, duplicates, openings and the lines kept.
    std::vector<uint8_t> kept(rows.size(), 0);
    std::vector<uint64_t> maybe_transfer_side;  // kept unless a transfer side near its date matches
    const auto duplicate = [&](size_t a) {
        ++plan.duplicates;
        ++stmt[a].already_here;
    };
    for (uint64_t i = 0; i < rows.size(); ++i) {
        const CsvRow& r = rows[i];
        const size_t a = stmt.find(r.account);
        row_account[i] = a;
        const AcctRef& ref = stmt[a].ref;
        const bool added_opening = parsed.opening_rows.contains(i);
        if (!added_opening) ++stmt[a].lines;
        if (added_opening && !ref.is_new) continue;

        if (!ref.is_new) {
            const int64_t cents = whole_cents(r.amount);
            if (is_opening_balance(r) || model::equals_ascii_nocase(r.category, "adjustment")) {
                const auto acct = accounts_by_id.find(ref.id);
                if (acct != accounts_by_id.end() && whole_cents(acct->second->opening_balance) == cents) {
                    duplicate(a);
                    continue;
                }
            }
            if (SideCounts::Slot* c = counts.find(side(ref.id, r.date.days(), cents)); c && c->count > 0) {
                --c->count;
                duplicate(a);
                continue;
            }
            if (is_transfer(r.category)) {
                maybe_transfer_side.push_back(i);
                continue;
            }
        } else if (is_opening_balance(r)) {
            const auto [o, added] = plan.openings.try_emplace(r.account, Opening{0.0, r.date});
            o->second.amount += r.amount;
            if (r.date < o->second.date) o->second.date = r.date;
            continue;
        }
        kept[i] = 1;
    }

    // A transfer line that found no exact match may be the side of a stored
    // transfer kept on the other side's date (a pair matched across days).
    // These are looked at after every exact match has taken its count, so
    // that none of them takes a count an exact match needed.
    for (uint64_t i : maybe_transfer_side) {
        const CsvRow& r = rows[i];
        const uint32_t id = stmt[row_account[i]].ref.id;
        const int64_t cents = whole_cents(r.amount);
        const int64_t day = r.date.days();
        bool found = false;
        // The nearest day first, the earlier of two equally near.
        for (int64_t step = 0; step <= 2 * TRANSFER_WINDOW; ++step) {
            const int64_t off = (step + 1) / 2 * (step % 2 == 1 ? -1 : 1);  // 0, -1, +1, -2, …
            SideCounts::Slot* c = counts.find(side(id, day + off, cents));
            if (c && c->transfer_side && c->count > 0) {
                --c->count;
                found = true;
                break;
            }
        }
        if (found) {
            duplicate(row_account[i]);
        } else {
            kept[i] = 1;
        }
    }

    // 3. Transfer candidates, in row order.
    std::vector<uint64_t> candidates;
    for (uint64_t i = 0; i < rows.size(); ++i) {
        if (kept[i] && is_transfer(rows[i].category)) candidates.push_back(i);
    }

    // 4. Pairing: outflows take inflows of the same amount in another
    // account, first on the same day, then within three days.
    std::vector<uint64_t> matched(rows.size(), UNMATCHED);
    for (int64_t window : {int64_t{0}, TRANSFER_WINDOW}) {
        std::unordered_map<DayAmount, Inflows, DayAmountHash> inflows;
        for (uint64_t i : candidates) {
            if (rows[i].amount > 0 && matched[i] == UNMATCHED) {
                inflows[{whole_cents(rows[i].amount), rows[i].date.days()}].add(i, stmt[row_account[i]].ref_number);
            }
        }
        if (inflows.empty()) break;
        for (uint64_t i : candidates) {
            const CsvRow& r = rows[i];
            if (!(r.amount < 0) || matched[i] != UNMATCHED) continue;
            const int64_t cents = whole_cents(-r.amount);
            const int64_t day = r.date.days();
            const uint32_t own = stmt[row_account[i]].ref_number;
            Inflows* best_list = nullptr;
            std::pair<uint64_t, uint32_t> best{UNMATCHED, 0};
            for (int64_t d = day - window; d <= day + window; ++d) {
                const auto it = inflows.find({cents, d});
                if (it == inflows.end()) continue;
                const auto* head = it->second.first_not_of(own);
                if (head && head->first < best.first) {
                    best = *head;
                    best_list = &it->second;
                }
            }
            if (!best_list) continue;
            best_list->take(best);
            matched[i] = best.first;
            matched[best.first] = i;
        }
    }

    // 5. Entries.
    std::unordered_map<std::string, uint32_t> ledger_by_name;  // ASCII-lowered name to first id
    std::unordered_map<std::string, size_t> stmt_by_name;      // ASCII-lowered name to first account
    bool names_ready = false;
    const auto bracket_account = [&](const CsvRow& r, const AcctRef& own) -> std::optional<AcctRef> {
        const std::string_view c = model::trim(r.category);
        if (c.size() < 2 || c.front() != '[' || c.back() != ']') return std::nullopt;
        if (!names_ready) {
            for (const model::Account& a : ledger.accounts) ledger_by_name.try_emplace(lower_ascii(a.name), a.id);
            for (const std::string& name : parsed.accounts) stmt_by_name.try_emplace(lower_ascii(name), stmt.find(name));
            names_ready = true;
        }
        const std::string key = lower_ascii(model::trim(c.substr(1, c.size() - 2)));
        std::optional<AcctRef> found;
        if (const auto l = ledger_by_name.find(key); l != ledger_by_name.end()) {
            found = AcctRef::Existing(l->second);
        } else if (const auto s = stmt_by_name.find(key); s != stmt_by_name.end()) {
            found = stmt[s->second].ref;
        }
        if (found && *found == own) return std::nullopt;
        return found;
    };
    plan.entries.reserve(static_cast<size_t>(std::count(kept.begin(), kept.end(), 1)));
    for (uint64_t i = 0; i < rows.size(); ++i) {
        if (!kept[i]) continue;
        const CsvRow& r = rows[i];
        const AcctRef& ref = stmt[row_account[i]].ref;
        std::optional<AcctRef> transfer;
        if (matched[i] != UNMATCHED) {
            if (r.amount > 0) continue;  // its partner carries the transfer
            ++plan.transfers;
            transfer = stmt[row_account[matched[i]]].ref;
        } else {
            transfer = bracket_account(r, ref);
        }
        plan.entries.push_back({i, ref, std::move(transfer)});
        if (!plan.first_date || r.date < *plan.first_date) plan.first_date = r.date;
        if (!plan.last_date || r.date > *plan.last_date) plan.last_date = r.date;
    }

    // 6. Sums per top-level category, in whole cents, and the paths the
    // ledger lacks. Categories are taken as they will be stored: cut to
    // what the ledger holds.
    std::unordered_set<std::string_view> ledger_categories;
    std::unordered_map<std::string_view, model::CatKind> ledger_kinds;  // first of each name
    for (const model::Category& c : ledger.categories) {
        ledger_categories.insert(c.name);
        ledger_kinds.try_emplace(c.name, c.kind);
    }
    std::unordered_map<std::string_view, int64_t> sums;
    // Every path looked at, with its ancestors: a path met again, as a
    // category or as the ancestor of one, has had its ancestors looked at
    // already, so each path is looked at once however many share it.
    std::unordered_set<std::string_view> looked_at;
    std::vector<std::string_view> new_paths;
    for (const PlanEntry& e : plan.entries) {
        if (e.transfer) continue;
        const CsvRow& r = rows[e.row];
        const std::string_view c = model::bounded_category(r.category);
        if (c.empty()) continue;
        int64_t& sum = sums[model::cat_top(c)];
        sum = saturating_add(sum, whole_cents(r.amount));
        for (std::optional<std::string_view> p = c; p; p = model::cat_parent(*p)) {
            if (!looked_at.insert(*p).second) break;
            if (!ledger_categories.contains(*p)) new_paths.push_back(*p);
        }
    }
    std::sort(new_paths.begin(), new_paths.end());

    // 7. Their kinds: the ledger's kind of their top level, else what the
    // sum under it says.
    plan.new_categories.reserve(new_paths.size());
    for (const std::string_view p : new_paths) {
        const std::string_view top = model::cat_top(p);
        model::CatKind kind;
        if (const auto k = ledger_kinds.find(top); k != ledger_kinds.end()) {
            kind = k->second;
        } else {
            const auto s = sums.find(top);
            const int64_t sum = s == sums.end() ? 0 : s->second;
            if (sum > 0 && !model::is_transfer_category(top)) {
                kind = model::CatKind::Income;
            } else if (sum != 0) {
                kind = model::CatKind::Expense;
            } else {
                kind = model::to_lower(top).find("income") != std::string::npos ? model::CatKind::Income
                                                                              : model::CatKind::Expense;
            }
        }
        plan.new_categories.emplace_back(p, kind);
    }

    for (const StmtAccount& a : stmt.all()) {
        if (a.lines > 0) plan.lines[a.name] += a.lines;
        if (a.already_here > 0) plan.already_here[a.name] += a.already_here;
    }
    return plan;
}

}  // namespace import
