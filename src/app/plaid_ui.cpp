// Bank sync in the user interface: starting the bank jobs, applying their
// messages at the start of every frame, the merge of a successful sync with
// its opening balances, and the requests the menus and the sidebar make.
#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"

// ---------------------------------------------------------------- jobs

void App::plaid_job(const platform::GuiContext& ctx, std::string busy_text, plaid::JobBody body) {
    if (plaid.busy) {
        status = plaid::STILL_BUSY;
        return;
    }
    auto [tx, rx] = platform::make_channel<plaid::Msg>();
    plaid.ctx = ctx;
    plaid.rx = std::move(rx);
    plaid.busy = std::move(busy_text);
    plaid.totals = {};
    plaid.problems.clear();
    // The worker owns its copies: the sending end and the context handle,
    // both safe to use after the window and this state are gone (a send
    // then fails and is ignored).
    auto work = [tx = std::move(tx), ctx = ctx, body = std::move(body)] {
        plaid::Send send = [&](plaid::Msg m) {
            tx.send(std::move(m));
            ctx.request_repaint();
        };
        plaid::run_job(body, send);
    };
    if (auto err = plaid.start_worker(std::move(work))) {
        // No worker, no Done: the job ends here.
        plaid.rx.reset();
        plaid.busy.reset();
        status = fmt::format("Couldn't start working with the bank: {}", *err);
    }
}

void App::plaid_connect(const platform::GuiContext& ctx, std::optional<uint32_t> target) {
    plaid.connect_target = target;
    plaid::Endpoint endpoint = ledger.plaid.endpoint();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    plaid.link_cancel = cancel;
    // The job keeps its own handle of the flag: the link flow reads it until
    // it returns.
    plaid_job(ctx, plaid::CONNECT_BUSY, [endpoint, cancel](const plaid::Send& send) {
        plaid::connect_job(endpoint, *cancel, send);
    });
}

namespace {

std::vector<std::string> item_ids(const model::PlaidData& state) {
    std::vector<std::string> ids;
    ids.reserve(state.items.size());
    for (const model::PlaidItem& item : state.items) ids.push_back(item.item_id);
    return ids;
}

}  // namespace

void App::plaid_refresh(const platform::GuiContext& ctx, std::optional<std::string> only) {
    std::vector<model::PlaidItem> items;
    for (const model::PlaidItem& item : ledger.plaid.items) {
        if (!only || item.item_id == *only) items.push_back(item);
    }
    if (items.empty()) {
        status = plaid::NOTHING_CONNECTED;
        return;
    }
    if (plaid.busy) {
        plaid.queued_refresh = std::move(only);
        return;
    }
    std::string busy_text = plaid::refresh_busy_text(items);
    plaid_job(ctx, std::move(busy_text),
              [endpoint = ledger.plaid.endpoint(), all = item_ids(ledger.plaid),
               items = std::move(items)](const plaid::Send& send) { plaid::refresh_job(endpoint, all, items, send); });
}

void App::plaid_connect_from_server(const platform::GuiContext& ctx) {
    plaid_job(ctx, plaid::ADOPT_BUSY,
              [endpoint = ledger.plaid.endpoint(), ids = item_ids(ledger.plaid)](const plaid::Send& send) {
                  plaid::adopt_job(endpoint, ids, send);
              });
}

// ---------------------------------------------------------------- messages

void App::plaid_drain() {
    // A window of the program's own for the link page would be closed here;
    // the page lives in the browser, so there never is one.
    if (plaid.link_window && plaid.close_timer &&
        std::chrono::steady_clock::now() - *plaid.close_timer > std::chrono::seconds(6)) {
        plaid.close_timer.reset();
    }
    if (plaid.link_window) {
        plaid.link_cancel->store(true);
        plaid.link_window.reset();
    }
    if (!plaid.rx) return;
    // What has arrived so far; later messages wait for the next frame.
    std::vector<plaid::Msg> messages = plaid.rx->take_all();
    for (plaid::Msg& msg : messages) {
        if (auto* m = std::get_if<plaid::Msg::Progress>(&msg.value)) {
            plaid.link_window.reset();
            plaid.busy = std::move(m->text);
        } else if (auto* m = std::get_if<plaid::Msg::OpenLink>(&msg.value)) {
            plaid.link_window = LinkWindow::open(desktop, m->address);
        } else if (auto* m = std::get_if<plaid::Msg::Connected>(&msg.value)) {
            std::vector<plaid::Choice> choices = default_choices(m->item_id, m->accounts);
            std::string institution = m->institution.empty() ? "your bank" : std::move(m->institution);
            plaid.connect = plaid::ConnectDialog{std::move(m->item_id), std::move(institution),
                                                 std::move(m->accounts), std::move(choices)};
        } else if (auto* m = std::get_if<plaid::Msg::Synced>(&msg.value)) {
            model::PlaidItem* item = nullptr;
            for (model::PlaidItem& i : ledger.plaid.items) {
                if (i.item_id == m->item_id) {
                    item = &i;
                    break;
                }
            }
            if (m->result) {
                plaid_apply(m->item_id, std::move(*m->result));
            } else {
                if (item) item->last_error = m->result.error();
                plaid.problems.push_back(
                    fmt::format("{}: {}", item ? item->institution : std::string(), m->result.error()));
                mark_changed();
            }
        } else if (auto* m = std::get_if<plaid::Msg::Problem>(&msg.value)) {
            plaid.link_window.reset();
            plaid.problems.push_back(std::move(m->text));
        } else if (std::holds_alternative<plaid::Msg::Done>(msg.value)) {
            plaid.link_window.reset();
            plaid.rx.reset();
            plaid.busy.reset();
            if (auto queued = std::exchange(plaid.queued_refresh, std::nullopt)) {
                // The next job starts now; the finished one gets no summary.
                plaid_refresh(plaid.ctx.value_or(frame_ctx), std::move(*queued));
            } else if (!plaid.connect) {
                // (With a connect dialog open, the summary comes with the
                // refresh that finishing it starts.)
                status = plaid::summary(plaid.totals, plaid.problems);
            }
            // Done is a job's last message.
            break;
        }
    }
}

// ---------------------------------------------------------------- merging

std::vector<plaid::Choice> App::default_choices(const std::string& item_id,
                                                const std::vector<plaid::BankAccount>& accounts) const {
    return plaid::default_choices(ledger, item_id, accounts, plaid.connect_target);
}

void App::plaid_apply(const std::string& item_id, plaid::SyncResult result) {
    plaid::PendingBalances pending = std::exchange(plaid.pending_balances, {});
    plaid::add_first_sync_accounts(ledger, item_id, pending);
    plaid.totals += plaid::apply(ledger, item_id, result);
    plaid::set_opening_balances(ledger, pending, result.accounts);
    mark_changed();
    budget_buf_month.reset();
}

void App::plaid_forget_old_ledger() {
    // Account ids of the old ledger would land on other accounts of the new
    // one. (No job runs: restore and purge refuse while one does.)
    plaid.connect.reset();
    plaid.pending_balances.clear();
    plaid.settings.reset();
}

// ---------------------------------------------------------------- requests

void App::plaid_run_automation(const std::string&) {}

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
