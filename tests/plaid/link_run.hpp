// One run of the bank-link flow on a thread of its own, for tests that talk
// to its page server over raw sockets or from a browser.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "plaid/link.hpp"
#include "support/fake_bank_server.hpp"

namespace plaidtest {

inline plaid::LinkOptions quick_link_options() {
    plaid::LinkOptions o;
    o.deadline = std::chrono::seconds(60);
    o.read_timeout = std::chrono::milliseconds(500);
    o.poll_interval = std::chrono::milliseconds(10);
    return o;
}

// Requests to a link page served on 127.0.0.1 at `port`, as its script
// would make them.
inline std::string link_get(uint16_t port, const std::string& path) {
    return testsupport::raw_exchange(port,
                                     fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", path, port));
}
inline std::string link_post(uint16_t port, const std::string& path, const std::string& body,
                             const std::string& type = "application/json") {
    return testsupport::raw_exchange(
        port, fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: {}\r\nContent-Length: {}\r\n\r\n{}",
                          path, port, type, body.size(), body));
}
// The value the page's posts must carry, read from the page.
inline std::string link_state(uint16_t port) {
    std::string page = link_get(port, "/");
    const std::string marker = "var state = \"";
    size_t at = page.find(marker);
    EXPECT_NE(at, std::string::npos) << page;
    if (at == std::string::npos) return std::string();
    at += marker.size();
    return page.substr(at, page.find('"', at) - at);
}
// The port of a page address "http://127.0.0.1:{port}/".
inline uint16_t link_port(const std::string& address) {
    return static_cast<uint16_t>(std::stoi(address.substr(17)));
}
// Answers the page as the user finishing Plaid would: the public token and
// the bank's name posted to "/done".
inline std::string finish_link(const std::string& address, const std::string& public_token,
                               const std::string& institution) {
    uint16_t port = link_port(address);
    return link_post(port, "/done",
                     fmt::format(R"({{"public_token": "{}", "metadata": {{"institution": {{"name": "{}"}}}}, "state": "{}"}})",
                                 public_token, institution, link_state(port)));
}

class LinkRun {
public:
    explicit LinkRun(std::string token = "link-sandbox-3b1e", plaid::LinkOptions options = quick_link_options()) {
        thread_ = std::thread([this, token, options] {
            plaid::LinkOutcome outcome = plaid::run_link(
                token,
                [this](const std::string& address) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++opened_;
                    address_ = address;
                    changed_.notify_all();
                },
                cancel, options);
            std::lock_guard<std::mutex> lock(mutex_);
            outcome_ = std::move(outcome);
            changed_.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !address_.empty() || outcome_; });
        if (!address_.empty()) port_ = link_port(address_);
    }
    ~LinkRun() {
        cancel = true;
        thread_.join();
    }

    const std::string& address() const { return address_; }
    uint16_t port() const { return port_; }
    std::string host() const { return fmt::format("127.0.0.1:{}", port_); }
    int times_opened() {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }

    // The raw reply to a raw request.
    std::string exchange(const std::string& request) { return testsupport::raw_exchange(port_, request); }
    std::string get(const std::string& path) { return link_get(port_, path); }
    std::string post(const std::string& path, const std::string& body,
                     const std::string& type = "application/json") {
        return link_post(port_, path, body, type);
    }
    // The value the page's posts must carry, read from the page.
    std::string state() { return link_state(port_); }

    bool finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        return outcome_.has_value();
    }
    // Waits for the outcome.
    plaid::LinkOutcome outcome() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return outcome_.has_value(); });
        return *outcome_;
    }

    std::atomic<bool> cancel{false};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string address_;
    uint16_t port_ = 0;
    int opened_ = 0;
    std::optional<plaid::LinkOutcome> outcome_;
    std::thread thread_;
};

}  // namespace plaidtest
