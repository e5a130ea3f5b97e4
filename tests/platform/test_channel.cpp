// The channel from worker threads to the user-interface thread: order,
// several senders at once, and what happens once the receiver is gone.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/channel.hpp"

namespace {

// Checks the sender and receiver ends that platform::make_channel returns. Values queue up until
// take_all hands over everything waiting, in sending order, and an empty queue gives an empty
// result at once. Senders can be copied into several threads, and send tells by its result whether
// the receiver still exists.
TEST(Channel, TakesWhatArrivedInOrderWithoutWaiting) {
    auto [tx, rx] = platform::make_channel<int>();
    EXPECT_TRUE(rx.take_all().empty());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(tx.send(i));
    EXPECT_EQ(rx.take_all(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(rx.take_all().empty()) << "taken once";
    tx.send(9);
    EXPECT_EQ(rx.take_all(), std::vector<int>{9});
}

TEST(Channel, SeveralSendersEachKeepTheirOrder) {
    auto [tx, rx] = platform::make_channel<std::pair<int, int>>();
    const int senders = 4, each = 2000;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        // Each thread owns its own copy of the sender.
        threads.emplace_back([tx = tx, s] {
            for (int i = 0; i < each; ++i) tx.send({s, i});
        });
    }
    std::vector<std::pair<int, int>> got;
    // Taken while they send, as the frames do.
    while (got.size() < static_cast<size_t>(senders * each)) {
        for (auto& m : rx.take_all()) got.push_back(m);
        std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();
    // Holds the next number due from each sender. Senders may interleave freely, but a lost,
    // repeated or reordered value breaks its own sender's count.
    std::vector<int> next(senders, 0);
    for (auto [s, i] : got) {
        EXPECT_EQ(i, next[s]) << "sender " << s;
        next[s] = i + 1;
    }
}

TEST(Channel, OnceTheReceiverIsGoneSendsFailAndWaitingValuesAreDropped) {
    auto value = std::make_shared<int>(7);
    auto [tx, rx] = platform::make_channel<std::shared_ptr<int>>();
    {
        platform::Receiver<std::shared_ptr<int>> gone = std::move(rx);
        EXPECT_TRUE(tx.send(value));
        // One reference is held here and one by the value waiting in the channel.
        EXPECT_EQ(value.use_count(), 2);
    }
    EXPECT_EQ(value.use_count(), 1) << "dropped with the receiver";
    EXPECT_FALSE(tx.send(value));
    EXPECT_EQ(value.use_count(), 1);
    EXPECT_TRUE(rx.take_all().empty()) << "a moved-from receiver holds nothing";
}

}  // namespace
