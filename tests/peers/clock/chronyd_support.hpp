#pragma once
// chronyd serving time on a free loopback port from a private configuration, stopped with the fixture.
// chronyd only starts as root ("Not superuser"); with -x it never touches the system clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>

#include "platform/process.hpp"
#include "platform/udp_socket.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::testing {

inline double real_time() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Chronyd {
    ScratchDir dir{"kyb-chronyd"};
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
        platform::ProcessSpec launch;
        launch.program = "/usr/sbin/chronyd";
        launch.args = {"-x", "-d", "-f", (dir / "chrony.conf").string()};
        launch.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(launch);
        EXPECT_TRUE(started.ok()) << "chronyd is needed (apt-get install chrony): " << started.error();
        if (started) process = std::move(*started);
    }
};

}  // namespace kyb_wom::testing
