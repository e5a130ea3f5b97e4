// Bank sync in the user interface: the running job's messages, the start-up
// automation commands, and the requests the menus and the sidebar make.
#include <algorithm>

#include "app/app.hpp"

void App::plaid_drain() {}

void App::plaid_run_automation(const std::string&) {}

void App::plaid_refresh(std::optional<std::string> item_id) {
    bool any = std::any_of(ledger.plaid.items.begin(), ledger.plaid.items.end(),
                           [&](const model::PlaidItem& i) { return !item_id || i.item_id == *item_id; });
    if (!any) {
        status = "No bank accounts are connected yet. Use Connect a Bank Account (File menu or \u22ef).";
        return;
    }
}

void App::plaid_connect(std::optional<uint32_t>) {
    if (plaid.busy) status = "Still busy with the bank; try again in a moment.";
}

void App::plaid_forget_if_unused(const std::string& item_id) {
    for (const auto& [account, link] : ledger.plaid.links) {
        if (link.item_id == item_id) return;
    }
    auto& items = ledger.plaid.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const model::PlaidItem& i) { return i.item_id == item_id; }),
                items.end());
}

void App::plaid_open_settings() {}
