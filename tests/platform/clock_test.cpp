/*
 * Checks that system_time() follows the system clock until a hook or a ScopedTestClock takes its
 * place, and follows it again once that is gone. The replacement also reaches other threads, so a
 * test that installs one must remove it before it ends.
 */
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kyb_wom::platform {
namespace {

double chrono_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(SystemClock, ReadsTheSystemClockInSecondsSince1970) {
    const double before = chrono_now();
    const double t = system_time();
    const double after = chrono_now();
    // Two chrono readings bracket the tested one. The microsecond of slack covers rounding, since
    // near 1.7e9 seconds neighbouring doubles lie about 0.24 µs apart.
    EXPECT_GE(t, before - 1e-6);
    EXPECT_LE(t, after + 1e-6);
}

TEST(SystemClock, TestHookReplacesTheClockUntilReset) {
    double fake = 1'700'000'000.25;
    // The hook holds a reference to the local variable, so it must be reset before this test
    // returns.
    set_clock_for_tests([&] { return fake; });
    EXPECT_DOUBLE_EQ(system_time(), 1'700'000'000.25);
    fake += 15.0;
    EXPECT_DOUBLE_EQ(system_time(), 1'700'000'015.25);
    reset_clock_for_tests();
    EXPECT_NEAR(system_time(), chrono_now(), 1.0);
}

TEST(SystemClock, EmptyHookMeansTheSystemClock) {
    set_clock_for_tests(nullptr);
    EXPECT_NEAR(system_time(), chrono_now(), 1.0);
}

TEST(ScopedTestClock, StandsStillMovesWhenToldAndRestoresTheSystemClock) {
    {
        ScopedTestClock clock(1000.0);
        EXPECT_DOUBLE_EQ(system_time(), 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_DOUBLE_EQ(system_time(), 1000.0);
        clock.advance(7.5);
        EXPECT_DOUBLE_EQ(system_time(), 1007.5);
        clock.set(-3.0);
        EXPECT_DOUBLE_EQ(clock.now(), -3.0);
        EXPECT_DOUBLE_EQ(system_time(), -3.0);
    }
    EXPECT_NEAR(system_time(), chrono_now(), 1.0);
}

TEST(ScopedTestClock, WorkerThreadsSeeTheSameTime) {
    ScopedTestClock clock(42.0);
    double seen = 0;
    std::thread([&] { seen = system_time(); }).join();
    EXPECT_DOUBLE_EQ(seen, 42.0);
}

}  // namespace
}  // namespace kyb_wom::platform
