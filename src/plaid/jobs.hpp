// Bank jobs: the work of connecting a bank, refreshing connections and
// adopting a connection from the server, as it runs on a worker thread of
// its own. A job works on copies made when it starts and reports only by
// messages; the user-interface thread applies them. Also the texts that
// start and sum up a job.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plaid/apply.hpp"
#include "plaid/bank.hpp"
#include "plaid/link.hpp"
#include "plaid/plaid_data.hpp"

namespace plaid {

// One message from a job to the user-interface thread.
struct Msg {
    // The job's new busy text.
    struct Progress {
        std::string text;
    };
    // The local link page's address, for the browser.
    struct OpenLink {
        std::string address;
    };
    // A connection and its bank accounts are known.
    struct Connected {
        std::string item_id;
        std::string institution;  // may be empty
        std::vector<BankAccount> accounts;
    };
    // One connection's transaction sync.
    struct Synced {
        std::string item_id;
        Result<SyncResult> result;
    };
    // A failure, ready to show.
    struct Problem {
        std::string text;
    };
    // Always the job's last message.
    struct Done {};

    std::variant<Progress, OpenLink, Connected, Synced, Problem, Done> value;
};

// Hands one message to the user-interface thread (and wakes it).
using Send = std::function<void(Msg)>;
// What a job does, given its way to send.
using JobBody = std::function<void(const Send&)>;

// Runs the body, then sends Done: also when the body failed unexpectedly,
// which is reported as a problem first.
void run_job(const JobBody& body, const Send& send);

// Starts `work` on a thread that is never joined; the system's message when
// no thread could be made.
using WorkerStart = std::optional<std::string> (*)(std::function<void()> work);
std::optional<std::string> start_detached(std::function<void()> work);

// The three jobs.
// A new connection through the link page, until its accounts are known.
void connect_job(const Endpoint& endpoint, const std::atomic<bool>& cancel, const Send& send,
                 const LinkOptions& link_options = {});
// A sync of each of `items`; older local tokens of the connections
// `all_ids` are handed over first.
void refresh_job(const Endpoint& endpoint, const std::vector<std::string>& all_ids,
                 const std::vector<PlaidItem>& items, const Send& send);
// The first server connection that the ledger (`ledger_ids`) doesn't hold.
void adopt_job(const Endpoint& endpoint, const std::vector<std::string>& ledger_ids, const Send& send);

// Texts.
inline constexpr const char* STILL_BUSY = "Still busy with the bank; try again in a moment.";
inline constexpr const char* NOTHING_CONNECTED =
    "No bank accounts are connected yet. Use Connect a Bank Account (in the \u22ef menu).";
inline constexpr const char* CONNECT_BUSY = "Connecting to your bank in the Plaid window\u2026";
inline constexpr const char* ADOPT_BUSY = "Looking for banks connected on the Plaid server\u2026";
inline constexpr const char* READING_ACCOUNTS = "Connected. Reading your accounts\u2026";
inline constexpr const char* NOTHING_TO_ADOPT =
    "Every bank on the Plaid server is already connected to Quorly. To add another, use Connect a Bank Account.";

// The busy text of a refresh of these connections.
std::string refresh_busy_text(const std::vector<PlaidItem>& items);
// The status line that sums up a finished job.
std::string summary(const ApplyCounts& totals, const std::vector<std::string>& problems);

}  // namespace plaid
