#include "plaid/finish.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

namespace plaid {

namespace {

bool name_taken(const model::Ledger& ledger, const std::string& name) {
    return std::any_of(ledger.accounts.begin(), ledger.accounts.end(),
                       [&](const model::Account& a) { return model::equals_ascii_nocase(a.name, name); });
}

std::string free_name(const model::Ledger& ledger, const std::string& base) {
    std::string name = base;
    for (uint64_t n = 2; name_taken(ledger, name); ++n) name = fmt::format("{} {}", base, n);
    return name;
}

// The account's transactions (its own and those transferred into it) stop
// being downloads: bank sync will neither match them by bank id nor delete
// them.
void release_transactions(model::PlaidData& p, const model::Ledger& ledger, uint32_t account) {
    std::unordered_set<uint64_t> ids;
    for (const model::Transaction& t : ledger.transactions) {
        if (t.account == account || t.transfer == account) ids.insert(t.id);
    }
    std::erase_if(p.txns, [&](const auto& entry) { return ids.contains(entry.second); });
    std::erase_if(p.created, [&](uint64_t id) { return ids.contains(id); });
}

// Entries whose ledger transaction is gone. (The entries name far fewer
// transactions than a ledger of years holds: only those are gathered.)
void drop_stale_entries(model::PlaidData& p, const model::Ledger& ledger) {
    std::unordered_set<uint64_t> named(p.created.begin(), p.created.end());
    for (const auto& entry : p.txns) named.insert(entry.second);
    if (named.empty()) return;
    std::unordered_set<uint64_t> present;
    present.reserve(named.size());
    for (const model::Transaction& t : ledger.transactions) {
        if (named.contains(t.id)) present.insert(t.id);
    }
    std::erase_if(p.txns, [&](const auto& entry) { return !present.contains(entry.second); });
    std::erase_if(p.created, [&](uint64_t id) { return !present.contains(id); });
}

}  // namespace

Finished finish_connect(model::Ledger& ledger, const ConnectDialog& dialog, model::Date today) {
    model::PlaidData& p = ledger.plaid;
    if (!p.item(dialog.item_id)) {
        p.items.push_back({dialog.item_id, dialog.institution, "", std::nullopt, std::nullopt});
    }

    auto unlink_bank_account = [&](const std::string& account_id) {
        std::erase_if(p.links, [&](const auto& entry) {
            return entry.second.item_id == dialog.item_id && entry.second.account_id == account_id;
        });
    };
    auto link = [&](uint32_t account, const BankAccount& bank) {
        p.links.erase(account);
        unlink_bank_account(bank.account_id);
        p.links[account] = {dialog.item_id, bank.account_id, bank.name, bank.mask};
    };

    Finished out;
    const size_t n = std::min(dialog.accounts.size(), dialog.choices.size());
    for (size_t i = 0; i < n; ++i) {
        const BankAccount& bank = dialog.accounts[i];
        const Choice& choice = dialog.choices[i];
        if (const auto* fresh = std::get_if<Choice::New>(&choice.value)) {
            uint32_t id = ledger.next_account_id();
            // (0: the highest id is taken, and counting on would reuse one.)
            if (id != 0) {
                ledger.accounts.push_back({id, free_name(ledger, bank.name), fresh->kind, 0.0, today, false});
                out.new_accounts.emplace_back(id, bank.account_id);
                link(id, bank);
                continue;
            }
        } else if (const auto* existing = std::get_if<Choice::Existing>(&choice.value)) {
            const uint32_t id = existing->account;
            // An account deleted meanwhile gets no link: downloads would go
            // to an account nobody sees, and to whichever account takes its
            // id next.
            if (ledger.account(id)) {
                auto old = p.links.find(id);
                if (old != p.links.end() && old->second.item_id != dialog.item_id) release_transactions(p, ledger, id);
                link(id, bank);
                continue;
            }
        }
        unlink_bank_account(bank.account_id);
    }

    drop_stale_entries(p, ledger);
    for (const model::PlaidItem& item : p.items) {
        if (item.item_id != dialog.item_id) out.other_items.push_back(item.item_id);
    }
    return out;
}

bool forget_if_unused(model::Ledger& ledger, const std::string& item_id) {
    model::PlaidData& p = ledger.plaid;
    for (const auto& [account, link] : p.links) {
        if (link.item_id == item_id) return false;
    }
    std::erase_if(p.items, [&](const model::PlaidItem& i) { return i.item_id == item_id; });
    return true;
}

}  // namespace plaid
