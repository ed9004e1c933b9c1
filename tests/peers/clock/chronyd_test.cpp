// The clock check against a real NTP server: chronyd serving on a free loopback port from a private
// configuration. chronyd only starts as root ("Not superuser"); with -x it never touches the system clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ntp/ntp.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/udp_socket.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::ntp {
namespace {

double real_time() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Chronyd {
    testing::ScratchDir dir{"kyb-chronyd"};
    std::uint16_t port = 0;
    std::optional<platform::Process> process;

    Chronyd() {
        {
            auto probe = platform::UdpSocket::bind("127.0.0.1", 0);
            port = probe->local_port();
        }
        std::ofstream(dir / "chrony.conf")
            << "port " << port << "\nbindaddress 127.0.0.1\nallow 127.0.0.1\n"
            << "local stratum 8\ncmdport 0\nbindcmdaddress /\npidfile " << (dir / "chronyd.pid").string() << "\n";
        platform::ProcessSpec spec;
        spec.program = "/usr/sbin/chronyd";
        spec.args = {"-x", "-d", "-f", (dir / "chrony.conf").string()};
        spec.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(spec);
        EXPECT_TRUE(started.ok()) << "chronyd is needed (apt-get install chrony): " << started.error();
        if (started) process = std::move(*started);
    }
};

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
