// Connecting a bank: the bank-connection page, served to the user's own
// browser from a small HTTP server on 127.0.0.1, runs Plaid's Link script
// with a link token and posts its outcome back. The page carries a random
// value that its result posts must return, so that no other page or
// program can answer in its place.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace plaid {

struct LinkOutcome {
    // The user connected a bank.
    struct Linked {
        std::string public_token;  // never empty
        std::string institution;   // may be empty
        bool operator==(const Linked&) const = default;
    };
    // The user gave up, the page handed back nothing, the time ran out or
    // the flow was cancelled.
    struct Cancelled {
        std::string message;
        bool operator==(const Cancelled&) const = default;
    };
    // The local server couldn't be set up or stopped accepting.
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Linked, Cancelled, Failed> value;

    const Linked* linked() const { return std::get_if<Linked>(&value); }
    // The message to show for Cancelled and Failed; null for Linked.
    const std::string* problem() const;
    bool operator==(const LinkOutcome&) const = default;
};

// Where the page loads Plaid's published Link script from.
extern const char* const PLAID_LINK_SCRIPT;

struct LinkOptions {
    std::string script_url = PLAID_LINK_SCRIPT;
    // How long the flow waits for the page's answer in all.
    std::chrono::milliseconds deadline = std::chrono::seconds(1200);
    // How long one request may take to arrive.
    std::chrono::milliseconds read_timeout = std::chrono::seconds(10);
    // How often the idle flow looks at the deadline and the cancel flag.
    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(150);
};

// Serves the page until it posts its outcome, the deadline passes or
// `cancel` is raised. `on_open` is called once with the page's address
// ("http://127.0.0.1:{port}/") when the server listens, before any waiting.
LinkOutcome run_link(const std::string& link_token, const std::function<void(const std::string&)>& on_open,
                     const std::atomic<bool>& cancel, const LinkOptions& options = {});

// The page for a link token and the value its posts must carry.
std::string link_page(std::string_view link_token, std::string_view state, std::string_view script_url);

}  // namespace plaid
