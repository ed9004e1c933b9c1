// The clock check against a real NTP server: chronyd on a free loopback port.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ntp/ntp.hpp"
#include "peers/clock/chronyd_support.hpp"
#include "platform/clock.hpp"

namespace kyb_wom::ntp {
namespace {

using testing::Chronyd;
using testing::real_time;

TEST(ClockCheckChronyd, MeasuresTheOffsetOfTheProgramsClock) {
    ASSERT_EQ(::geteuid(), 0u) << "chronyd runs only as root";
    Chronyd server;
    ASSERT_TRUE(server.process);
    const Server list[] = {{"127.0.0.1", server.port}};
    // Until chronyd listens.
    util::Result<Measure> got = util::Err{"not started"};
    for (int i = 0; i < 50 && !got.ok(); ++i) {
        got = measure(list);
        if (!got.ok()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_NEAR(got->offset, 0.0, 0.05);

    // The program's raw clock 1.4 s behind the real one.
    platform::set_clock_for_tests([] { return real_time() - 1.4; });
    const auto t0 = std::chrono::steady_clock::now();
    got = measure(list);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    platform::reset_clock_for_tests();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->server, "127.0.0.1");
    EXPECT_NEAR(got->offset, 1.4, 0.05);
    EXPECT_GE(got->delay, 0.0);
    EXPECT_LT(got->delay, 0.15);
    std::printf("ntp::measure against chronyd: %.2f ms, delay %.3f ms\n", took * 1e3, got->delay * 1e3);
}

}  // namespace
}  // namespace kyb_wom::ntp
