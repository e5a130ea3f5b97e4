/*
 * Proposes where a connection's bank accounts go and lists the ledger accounts to pick from.
 * default_choices walks the bank accounts in the given order and tries an existing link, then a
 * likeness of names, then the target, before it settles on a new account. Picks made for earlier
 * bank accounts are held in a local list, so order matters: the first of two equally named bank
 * accounts gets the matching ledger account. Both functions read the ledger and change nothing in
 * it.
 */
#include "plaid/choices.hpp"

#include <algorithm>

namespace plaid {

namespace {

bool name_matches(const model::Account& a, const BankAccount& b) {
    if (model::equals_ascii_nocase(a.name, b.name)) return true;
    // An empty mask is ruled out first because find("") succeeds in every name. With mask 1234, an
    // account named Visa 1234 matches.
    if (!b.mask.empty() && a.name.find(b.mask) != std::string::npos) return true;
    return !b.official_name.empty() && model::equals_ascii_nocase(a.name, b.official_name);
}

}  // namespace

std::vector<Choice> default_choices(const model::Ledger& ledger, const std::string& item_id,
                                    const std::vector<BankAccount>& accounts, std::optional<uint32_t> target) {
    const auto& links = ledger.plaid.links;
    std::vector<uint32_t> chosen;
    auto is_chosen = [&](uint32_t id) { return std::find(chosen.begin(), chosen.end(), id) != chosen.end(); };
    auto free_account = [&](const model::Account& a) { return !a.closed && !links.contains(a.id) && !is_chosen(a.id); };

    std::vector<Choice> out;
    out.reserve(accounts.size());
    bool target_used = false;
    for (const BankAccount& bank : accounts) {
        // 1. Already linked to this bank account (links go by ascending id).
        std::optional<uint32_t> pick;
        for (const auto& [id, link] : links) {
            if (link.item_id == item_id && link.account_id == bank.account_id) {
                pick = id;
                break;
            }
        }
        // 2. An open, unlinked account that looks like it.
        if (!pick) {
            for (const model::Account& a : ledger.accounts) {
                if (free_account(a) && name_matches(a, bank)) {
                    pick = a.id;
                    break;
                }
            }
        }
        // 3. The account the connection was started from, once.
        if (!pick && !target_used) {
            // Set even when the target is missing or taken, so later bank accounts don't try it
            // again.
            target_used = true;
            const model::Account* a = target ? ledger.account(*target) : nullptr;
            if (a && free_account(*a)) pick = a->id;
        }
        if (pick) {
            chosen.push_back(*pick);
            out.push_back(Choice::existing(*pick));
        } else {
            out.push_back(Choice::new_account(bank.quorly_kind()));
        }
    }
    return out;
}

std::vector<std::pair<uint32_t, std::string>> offered_accounts(const model::Ledger& ledger,
                                                               const std::string& item_id) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const model::Account& a : ledger.accounts) {
        if (a.closed) continue;
        auto link = ledger.plaid.links.find(a.id);
        // A link of this same connection passes, so its accounts can be picked again.
        if (link != ledger.plaid.links.end() && link->second.item_id != item_id) continue;
        out.emplace_back(a.id, a.name);
    }
    return out;
}

}  // namespace plaid
