/*
 * Checks a channel whose copyable senders feed one queue that a single receiver drains. It counts
 * as disconnected only when the last sender is gone and the queue is empty, so the tests reset or
 * move their own tx. Timed tests leave wide margins for slow machines.
 */
#include <gtest/gtest.h>

#include <thread>

#include "util/channel.hpp"

using namespace kyb_wom::util;
using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderFromManySenders) {
    auto [tx, rx] = channel<int>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each value carries its sender in the thousands, so 2005 is number 5 from thread 2. The
        // copy gives the thread a sender of its own.
        threads.emplace_back([tx = tx, t] {
            for (int i = 0; i < 1000; ++i) tx.send(t * 1000 + i);
        });
    }
    // Without this, the sender kept here would hold the channel open and the final disconnected()
    // check would fail.
    tx.reset();
    for (auto& th : threads) th.join();
    std::vector<int> last(4, -1);
    int count = 0;
    while (auto v = rx.try_recv()) {
        int t = *v / 1000;
        EXPECT_GT(*v % 1000, last[t]);  // each sender's values stay in their order
        last[t] = *v % 1000;
        ++count;
    }
    EXPECT_EQ(count, 4000);
    EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, TryRecvNeverBlocksAndDisconnectWaitsForQueuedValues) {
    auto [tx, rx] = channel<std::string>();
    EXPECT_FALSE(rx.try_recv());
    EXPECT_FALSE(rx.disconnected());
    tx.send("a");
    tx.reset();
    EXPECT_FALSE(rx.disconnected());  // a value is still waiting
    EXPECT_EQ(rx.try_recv().value(), "a");
    EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, RecvForReturnsOnValueOrTimeoutOrLastSenderGone) {
    auto [tx, rx] = channel<int>();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx.recv_for(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);

    std::thread later([tx = tx] {
        std::this_thread::sleep_for(20ms);
        tx.send(7);
    });
    EXPECT_EQ(rx.recv_for(5s).value(), 7);
    later.join();

    // Moving tx leaves the thread with the last sender, so its reset must wake the waiting
    // receiver well before 5 s.
    std::thread drop([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        tx.reset();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx.recv_for(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    drop.join();
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
    auto [tx, rx] = channel<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(1));
}
