#pragma once
// Pseudo-terminals as serial ports with modem lines: a test that calls `ran_with_modem_lines` first runs again in
// a copy of its program with the modem-bits library preloaded (tests/cat/modem_bits), which gives ptys lines,
// shared with every process it starts, and logs every change.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::testing {

struct Pty {
    int master = -1;
    int slave = -1;
    std::string name;
    Pty() {
        char buf[128] = {};
        if (::openpty(&master, &slave, buf, nullptr, nullptr) == 0) name = buf;
        // Only the port under test holds the slave side open.
        if (slave >= 0) ::close(slave);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int number() const { return std::stoi(name.substr(std::string("/dev/pts/").size())); }
};

inline const char* modem_dir() { return std::getenv("KYB_MODEM_DIR"); }

// In the parent: runs the current test again in a child with the modem-bits library preloaded, and fails with
// the child's output when the child failed. In the child: returns false, and the test goes on.
inline bool ran_with_modem_lines() {
    if (modem_dir() != nullptr) return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static ScratchDir dir;
    // A fresh folder for each run, also when the test is repeated: ptys get the numbers of closed ones again.
    static int runs = 0;
    const std::filesystem::path lines = dir.path() / (info->name() + std::string("-") + std::to_string(++runs));
    std::filesystem::create_directories(lines);
    platform::ProcessSpec launch;
    launch.program = "/proc/self/exe";
    launch.args = {std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
    launch.env = {{"LD_PRELOAD", KYB_MODEM_BITS},
                {"KYB_MODEM_DIR", lines.string()},
                {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    auto run = platform::run_capture(launch, std::chrono::seconds(60));
    EXPECT_TRUE(run.ok()) << run.error();
    if (run.ok()) {
        EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
    }
    return true;
}

struct Lines {
    bool dtr, rts;
    bool operator==(const Lines&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Lines& l) { return os << "dtr=" << l.dtr << " rts=" << l.rts; }

inline Lines lines_of(int fd) {
    int bits = 0;
    EXPECT_EQ(::ioctl(fd, TIOCMGET, &bits), 0);
    return {(bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0};
}

// The changes logged so far for one pty, as "dtr=D rts=R".
inline std::vector<std::string> changes(const Pty& pty) {
    std::vector<std::string> out;
    std::ifstream in(std::filesystem::path(modem_dir()) / "log");
    const std::string prefix = "pts-" + std::to_string(pty.number()) + " ";
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) out.push_back(line.substr(line.find(' ', prefix.size()) + 1));
    return out;
}

// Makes every line request on the pty fail (true) or work again (false).
inline void fail_lines(const Pty& pty, bool fail) {
    const auto path = std::filesystem::path(modem_dir()) / ("fail-" + std::to_string(pty.number()));
    if (fail)
        std::ofstream(path).put('\n');
    else
        std::filesystem::remove(path);
}

}  // namespace kyb_wom::testing
