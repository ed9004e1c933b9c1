// Keying by a serial line, on pseudo-terminals. A pty has no modem lines: the kernel refuses the line requests
// on it, which is the "port that does not answer" case. The line states themselves are checked in a copy of this
// test program that has the modem-bits library preloaded (tests/cat/modem_bits), which gives ptys lines and logs
// every change.

#include "cat/serial_ptt.hpp"

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "cat/modem_lines.hpp"

namespace kyb_wom::cat {
namespace {

using testing::changes;
using testing::fail_lines;
using testing::Lines;
using testing::lines_of;
using testing::modem_dir;
using testing::Pty;
using testing::ran_with_modem_lines;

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
    fail_lines(pty, true);
    auto refused = SerialPtt::open(pty.name, true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), pty.name + " non risponde") << "a line that cannot be cleared is not kept";
    fail_lines(pty, false);
    auto opened = SerialPtt::open(pty.name, true);
    ASSERT_TRUE(opened.ok()) << "the port was closed after the refusal: " << opened.error();
    fail_lines(pty, true);
    EXPECT_FALSE(opened->set(true));
    fail_lines(pty, false);
    EXPECT_TRUE(opened->set(true)) << "the next keying tries again";
}

}  // namespace
}  // namespace kyb_wom::cat
