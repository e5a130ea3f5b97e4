/*
 * Runs the bank work as straight sequences of blocking server calls that report through the given
 * Send. In connecting and adopting, each step needs the result of the one before, so a failed step
 * sends one Problem and ends the job; a refresh carries on past failures. The jobs don't send Done
 * themselves: they count on run_job being wrapped around them.
 */
#include "plaid/jobs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "plaid/client.hpp"

namespace plaid {

namespace {

std::string joined(const std::vector<std::string>& texts, const char* between) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += between;
        out += texts[i];
    }
    return out;
}

// Returns nothing, so a job can write "return problem(...)" to report and leave in one statement.
void problem(const Send& send, std::string text) { send(Msg{Msg::Problem{std::move(text)}}); }

}  // namespace

// Done is sent after the try block, so it follows a normal end, an early return and a caught
// exception alike. Messages sent before an exception stay sent.
void run_job(const JobBody& body, const Send& send) {
    try {
        body(send);
    } catch (const std::exception& e) {
        // Out of memory, or a thread the link flow couldn't make: the job
        // ends like any failed one, with its busy state cleared.
        problem(send, fmt::format("Something went wrong while talking to the bank: {}", e.what()));
    }
    send(Msg{Msg::Done{}});
}

// Nobody waits for the thread, so `work` must own or otherwise keep alive everything it uses. An
// exception leaving it would end the program, which is why a job goes through run_job. When a
// message is returned, `work` has not run and will send nothing, not even Done.
std::optional<std::string> start_detached(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void connect_job(const Endpoint& endpoint, const std::atomic<bool>& cancel, const Send& send,
                 const LinkOptions& link_options) {
    Result<std::string> token = create_link_token(endpoint);
    if (!token) return problem(send, explain(endpoint, token.error()));
    LinkOutcome outcome = run_link(
        *token, [&](const std::string& address) { send(Msg{Msg::OpenLink{address}}); }, cancel, link_options);
    const LinkOutcome::Linked* linked = outcome.linked();
    // Without a link the outcome must carry a problem, which is dereferenced unchecked.
    if (!linked) return problem(send, *outcome.problem());
    send(Msg{Msg::Progress{READING_ACCOUNTS}});
    Result<std::string> item_id = exchange(endpoint, linked->public_token);
    if (!item_id) return problem(send, item_id.error());
    Result<AccountsReply> reply = accounts(endpoint, *item_id);
    if (!reply) return problem(send, reply.error());
    // The server's name for the bank wins; the link page's name only fills in when that is empty.
    std::string institution = reply->institution.empty() ? linked->institution : reply->institution;
    send(Msg{Msg::Connected{*item_id, std::move(institution), std::move(reply->accounts)}});
}

void refresh_job(const Endpoint& endpoint, const std::vector<std::string>& all_ids,
                 const std::vector<PlaidItem>& items, const Send& send) {
    Result<size_t> handed = hand_over_legacy_tokens(endpoint, all_ids);
    if (!handed) {
        // Sent as a note, without returning: the syncs below run even when the hand-over failed.
        problem(send, fmt::format("(A bank key Quorly saved earlier couldn't be handed to the Plaid server yet: {})",
                                  handed.error()));
    }
    for (const PlaidItem& item : items) {
        // Success and failure both travel inside Synced, so one connection's error doesn't keep
        // the later ones from being tried.
        send(Msg{Msg::Synced{item.item_id, sync(endpoint, item.item_id, item.cursor)}});
    }
}

void adopt_job(const Endpoint& endpoint, const std::vector<std::string>& ledger_ids, const Send& send) {
    // The result is dropped on purpose of going on: a failed hand-over is neither reported nor a
    // reason to stop looking.
    hand_over_legacy_tokens(endpoint, ledger_ids);
    auto listed = server_items(endpoint);
    if (!listed) return problem(send, explain(endpoint, listed.error()));
    // Takes one connection per run. With A in the ledger and A, B, C on the server, B is adopted;
    // C has its turn once B's id is among `ledger_ids`.
    auto fresh = std::find_if(listed->begin(), listed->end(), [&](const auto& item) {
        return std::find(ledger_ids.begin(), ledger_ids.end(), item.first) == ledger_ids.end();
    });
    if (fresh == listed->end()) return problem(send, NOTHING_TO_ADOPT);
    Result<AccountsReply> reply = accounts(endpoint, fresh->first);
    if (!reply) return problem(send, reply.error());
    send(Msg{Msg::Connected{fresh->first, std::move(reply->institution), std::move(reply->accounts)}});
}

std::string refresh_busy_text(const std::vector<PlaidItem>& items) {
    if (items.size() == 1) return fmt::format("Updating {} from the bank\u2026", items[0].institution);
    return fmt::format("Updating {} bank connections\u2026", items.size());
}

std::string summary(const ApplyCounts& totals, const std::vector<std::string>& problems) {
    uint64_t changed = totals.added + totals.updated + totals.removed + totals.matched;
    // Pending transactions don't count as a change: with 3 pending, nothing else and one problem,
    // only the problem is shown. Without problems the text goes on to "0 new transactions".
    if (changed == 0 && !problems.empty()) return joined(problems, " ");
    std::vector<std::string> parts;
    parts.push_back(fmt::format("{} new transaction{}", totals.added, totals.added == 1 ? "" : "s"));
    if (totals.matched) parts.push_back(fmt::format("{} matched to ones already here", totals.matched));
    if (totals.updated) parts.push_back(fmt::format("{} updated", totals.updated));
    if (totals.removed) parts.push_back(fmt::format("{} removed by the bank", totals.removed));
    if (totals.pending) parts.push_back(fmt::format("{} pending (they'll come once they post)", totals.pending));
    std::string text = fmt::format("Bank update: {}.", joined(parts, ", "));
    if (!problems.empty()) text += " " + joined(problems, " ");
    return text;
}

}  // namespace plaid
