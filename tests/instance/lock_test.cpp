/*
 * Exercises the lock that marks an instance as open: lock_current() takes it, is_open() asks about
 * it by name, and destroying the FileLock frees it. The argument of lock_current() is how long it
 * may wait for another holder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "instance/instance.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::instance {
namespace {

using namespace std::chrono_literals;
using State = platform::FileLock::State;

TEST(InstanceLock, OneHolderAtATimeAndFreedWithIt) {
    testing::TempHome home;
    EXPECT_FALSE(is_open(name())) << "no lock file yet";
    {
        auto held = lock_current(0ms);
        ASSERT_EQ(held.state(), State::Held) << held.error();
        EXPECT_TRUE(is_open(name()));
        // A second attempt is refused even inside the same process, so one process can play both
        // copies here.
        EXPECT_EQ(lock_current(0ms).state(), State::Busy);
        EXPECT_FALSE(is_open("ALTRA"));
    }
    EXPECT_FALSE(is_open(name()));
    EXPECT_EQ(lock_current(0ms).state(), State::Held);
}

TEST(InstanceLock, AWaitingCopyTakesTheLockItsStarterLetsGo) {
    testing::TempHome home;
    auto starter = std::make_unique<platform::FileLock>(lock_current(0ms));
    ASSERT_EQ(starter->state(), State::Held);
    std::thread ends([&] {
        std::this_thread::sleep_for(300ms);
        starter.reset();
    });
    const auto t0 = std::chrono::steady_clock::now();
    auto copy = lock_current(10s);
    ends.join();
    EXPECT_EQ(copy.state(), State::Held);
    // The thread's 300 ms may begin before t0 is taken, hence the lower bound of 250 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
}

TEST(InstanceLock, WithoutADataFolderNothingIsLocked) {
    testing::TempHome home;
    ::unsetenv("HOME");
    EXPECT_EQ(lock_current(0ms).state(), State::Failed);
    EXPECT_FALSE(is_open(""));
    EXPECT_EQ(open_text(""), "L'istanza principale è già aperta");
    EXPECT_EQ(open_text("RX-2"), "L'istanza RX-2 è già aperta");
}

}  // namespace
}  // namespace kyb_wom::instance
