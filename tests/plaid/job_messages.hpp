// What the bank-job tests read of a job's messages: each one as a line of
// text, collected from any thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "plaid/jobs.hpp"

namespace plaidtest {

inline std::string describe(const plaid::Msg& msg) {
    using M = plaid::Msg;
    if (auto* m = std::get_if<M::Progress>(&msg.value)) return "Progress: " + m->text;
    if (std::holds_alternative<M::OpenLink>(msg.value)) return "OpenLink";
    if (auto* m = std::get_if<M::Connected>(&msg.value)) {
        std::string ids;
        for (const plaid::BankAccount& a : m->accounts) ids += " " + a.account_id;
        return fmt::format("Connected {} '{}':{}", m->item_id, m->institution, ids);
    }
    if (auto* m = std::get_if<M::Synced>(&msg.value)) {
        if (!m->result) return fmt::format("Synced {} failed: {}", m->item_id, m->result.error());
        return fmt::format("Synced {}: {} added, {} removed, cursor {}", m->item_id, m->result->added.size(),
                           m->result->removed.size(), m->result->next_cursor);
    }
    if (auto* m = std::get_if<M::Problem>(&msg.value)) return "Problem: " + m->text;
    return "Done";
}

// Collects messages sent from any thread.
class Collected {
public:
    plaid::Send send() {
        return [this](plaid::Msg m) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(m));
            changed_.notify_all();
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const plaid::Msg& m : messages_) out.push_back(describe(m));
        return out;
    }
    // The first message that describes as beginning with `start`; waits for
    // it (a job that never sends it fails the test instead of hanging).
    plaid::Msg wait_for(const std::string& start) {
        std::unique_lock<std::mutex> lock(mutex_);
        plaid::Msg* found = nullptr;
        bool arrived = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (plaid::Msg& m : messages_) {
                if (describe(m).starts_with(start)) found = &m;
            }
            return found != nullptr;
        });
        EXPECT_TRUE(arrived) << "no message " << start;
        return arrived ? *found : plaid::Msg{plaid::Msg::Done{}};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<plaid::Msg> messages_;
};

}  // namespace plaidtest
