// Keying by a serial line, on pseudo-terminals. A pty has no modem lines: the kernel refuses the line requests
// on it, which is the "port that does not answer" case. The line states themselves are checked in a copy of this
// test program that has the modem-bits library preloaded (tests/cat/modem_bits), which gives ptys lines and logs
// every change.

#include "cat/serial_ptt.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::cat {
namespace {

namespace fs = std::filesystem;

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
    int number() const { return std::stoi(name.substr(std::string("/dev/pts/").size())); }
};

const char* modem_dir() { return std::getenv("KYB_MODEM_DIR"); }

// In the parent: runs the current test again in a child with the modem-bits library preloaded, and fails with
// the child's output when the child failed. In the child: returns false, and the test goes on.
bool ran_with_modem_lines() {
    if (modem_dir() != nullptr) return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static testing::ScratchDir dir;
    const fs::path lines = dir.path() / info->name();
    fs::create_directories(lines);
    platform::ProcessSpec spec;
    spec.program = "/proc/self/exe";
    spec.args = {std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
    spec.env = {{"LD_PRELOAD", KYB_MODEM_BITS},
                {"KYB_MODEM_DIR", lines.string()},
                {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    auto run = platform::run_capture(spec, std::chrono::seconds(60));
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
std::ostream& operator<<(std::ostream& os, const Lines& l) { return os << "dtr=" << l.dtr << " rts=" << l.rts; }

Lines lines_of(int fd) {
    int bits = 0;
    EXPECT_EQ(::ioctl(fd, TIOCMGET, &bits), 0);
    return {(bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0};
}

// The changes logged so far for one pty, as "dtr=D rts=R".
std::vector<std::string> changes(const Pty& pty) {
    std::vector<std::string> out;
    std::ifstream in(fs::path(modem_dir()) / "log");
    const std::string prefix = "pts-" + std::to_string(pty.number()) + " ";
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) out.push_back(line.substr(line.find(' ', prefix.size()) + 1));
    return out;
}

TEST(SerialPtt, APtyWithoutModemLinesDoesNotAnswer) {
    if (modem_dir() != nullptr) GTEST_SKIP() << "runs without the modem-bits library only";
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    auto opened = SerialPtt::open(pty.name, true);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), pty.name + " non risponde");
    // A bare name is a device in /dev.
    const std::string bare = pty.name.substr(5);
    auto by_name = SerialPtt::open("  " + bare + " ", false);
    ASSERT_FALSE(by_name.ok());
    EXPECT_EQ(by_name.error(), bare + " non risponde");
    auto missing = SerialPtt::open("ttyKYBNOPE", true);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("impossibile aprire ttyKYBNOPE per il PTT (")) << missing.error();
}

TEST(SerialPtt, KeyingMovesOnlyTheChosenLine) {
    if (ran_with_modem_lines()) return;
    // Both at once, so that the second is not given the number (and the stored lines) of the first.
    Pty ptys[2];
    for (const bool rts : {true, false}) {
        const Pty& pty = ptys[rts ? 0 : 1];
        {
            auto opened = SerialPtt::open(pty.name, rts);
            ASSERT_TRUE(opened.ok()) << opened.error();
            SerialPtt& ptt = *opened;
            const Lines idle = rts ? Lines{true, false} : Lines{false, true};
            const Lines keyed{true, true};
            EXPECT_EQ(lines_of(pty.master), idle) << "the keying line is cleared at open, the other is left alone";
            ASSERT_TRUE(ptt.set(true));
            EXPECT_EQ(lines_of(pty.master), keyed);
            ASSERT_TRUE(ptt.set(false));
            EXPECT_EQ(lines_of(pty.master), idle);
            ASSERT_TRUE(ptt.set(true));
        }
        EXPECT_EQ(lines_of(pty.master), (rts ? Lines{true, false} : Lines{false, true}))
            << "dropping a keyed port clears its line";
        const std::string line = rts ? "rts" : "dtr";
        const std::string other = rts ? "dtr=1" : "rts=1";
        for (const std::string& c : changes(pty)) EXPECT_NE(c.find(other), std::string::npos) << line << ": " << c;
        EXPECT_EQ(changes(pty).size(), 5u) << "clear at open, raise, clear, raise, clear at the drop";
    }
}

TEST(SerialPtt, ThePortIsKeptForThisProgramAloneAndHangsUpOnClose) {
    if (ran_with_modem_lines()) return;
    Pty pty;
    auto first = SerialPtt::open(pty.name, true);
    ASSERT_TRUE(first.ok()) << first.error();
    auto second = SerialPtt::open(pty.name, false);
    ASSERT_FALSE(second.ok());
    EXPECT_TRUE(second.error().starts_with("impossibile aprire " + pty.name + " per il PTT (")) << second.error();
    EXPECT_TRUE(second.error().ends_with("è usata da un altro programma?")) << second.error();
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.master, &tio), 0);
    EXPECT_NE(tio.c_cflag & HUPCL, 0u) << "closing the port, by a crash too, drops the lines";
    EXPECT_EQ(lines_of(pty.master), (Lines{true, false}));
}

TEST(SerialPtt, ALineThatStopsAnsweringIsReported) {
    if (ran_with_modem_lines()) return;
    Pty pty;
    const fs::path fail = fs::path(modem_dir()) / ("fail-" + std::to_string(pty.number()));
    std::ofstream(fail).put('\n');
    auto refused = SerialPtt::open(pty.name, true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), pty.name + " non risponde") << "a line that cannot be cleared is not kept";
    fs::remove(fail);
    auto opened = SerialPtt::open(pty.name, true);
    ASSERT_TRUE(opened.ok()) << "the port was closed after the refusal: " << opened.error();
    std::ofstream(fail).put('\n');
    EXPECT_FALSE(opened->set(true));
    fs::remove(fail);
    EXPECT_TRUE(opened->set(true)) << "the next keying tries again";
}

}  // namespace
}  // namespace kyb_wom::cat
