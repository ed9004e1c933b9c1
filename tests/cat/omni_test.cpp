// The OmniRig link against a stand-in for PowerShell running our script (on this system there is no
// PowerShell and no OmniRig; the script itself is exercised on Windows).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "cat/omni_link.hpp"
#include "omni_support.hpp"

namespace kyb_wom::cat {
namespace {

using testing::FakePowerShell;
using namespace std::chrono_literals;

// Short enough for a stand-in that never speaks, long enough for one starting a program per answer on a
// loaded machine.
OmniTimes quick() {
    OmniTimes t;
    t.first_line = 1s;
    t.answer = 2s;
    return t;
}

// For the tests of silence itself.
OmniTimes hasty() {
    // Only the answer limit is shortened; the wait for the first line keeps its default, so a slow
    // start does not fail the test.
    OmniTimes t;
    t.answer = 500ms;
    return t;
}

struct OmniTest : ::testing::Test {
    std::shared_ptr<StopFlag> flag = std::make_shared<StopFlag>();
    Waiter waiter{flag};
};

TEST_F(OmniTest, FirstLinesAndWherePowerShellIsLookedFor) {
    struct Case {
        std::vector<std::string> folders;
        std::string first;
        int rig;
        std::string result;  // the label, or the failure
    };
    // A name after OK goes into the label, with a repeated OK and outer blanks removed; without
    // one the rig number stands in. When both folders hold a PowerShell, a failure in one leads to
    // the other, and the start fails only after both.
    const Case cases[] = {
        {{"System32"}, "OK IC-7300", 1, "OmniRig · IC-7300"},
        {{"System32"}, "OK", 1, "OmniRig 1"},
        {{"SysWOW64"}, "OKOK  FT-991A ", 2, "OmniRig · FT-991A"},
        {{"System32"}, "OK", 2, "OmniRig 2"},
        {{"System32", "SysWOW64"}, "ERR Class not registered", 1, "OmniRig non disponibile: Class not registered"},
        {{}, "", 1, "PowerShell non trovato"},
        {{"System32", "SysWOW64"}, "", 1, "OmniRig non risponde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        FakePowerShell ps(c.folders, c.first);
        auto opened = OmniLink::start(c.rig, ps.own_dir(), waiter, quick());
        EXPECT_EQ(opened.ok() ? opened->label : opened.error(), c.result);
        opened = util::Err{""};  // drops the link
        for (const auto& sub : c.folders) {
            const auto log = ps.log(sub);
            ASSERT_FALSE(log.empty()) << sub << " was tried";
            EXPECT_EQ(log.front(), "rig " + std::to_string(c.rig));
        }
    }
    ::unsetenv("SystemRoot");
    auto none = OmniLink::start(1, testing::ScratchDir().path(), waiter, quick());
    EXPECT_EQ(none.error(), "PowerShell non trovato") << "the default Windows folder does not exist here";
    // PowerShell is missing here as well, yet the message names the data folder: the empty path
    // takes precedence.
    auto nowhere = OmniLink::start(1, {}, waiter, quick());
    EXPECT_EQ(nowhere.error(), "cartella dati non trovata");
}

TEST_F(OmniTest, TheScriptIsWrittenIntoTheInstanceFolderOnlyWhenItDiffers) {
    FakePowerShell ps;
    const auto file = ps.own_dir() / "kyb-wom-omnirig.ps1";
    ASSERT_TRUE(write_omni_script(ps.own_dir()).ok());
    std::stringstream held;
    held << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(held.str(), assets::as_text(assets::omnirig_script()));
    EXPECT_NE(held.str().find("OmniRig.OmniRigX"), std::string::npos);
    EXPECT_EQ(held.str().find('\r'), std::string::npos);

    // Set back by an hour, so that a rewrite would show as a clearly newer time. The time is read
    // back because the file system may round it.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - 1h);
    const auto old_time = std::filesystem::last_write_time(file);
    ASSERT_TRUE(write_omni_script(ps.own_dir()).ok());
    EXPECT_EQ(std::filesystem::last_write_time(file), old_time) << "the same content is left alone";
    std::ofstream(file) << "changed";
    ASSERT_TRUE(write_omni_script(ps.own_dir()).ok());
    std::stringstream again;
    again << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(again.str(), assets::as_text(assets::omnirig_script()));
}

TEST_F(OmniTest, StateAnswersModesAndProblems) {
    FakePowerShell ps;
    auto opened = OmniLink::start(1, ps.own_dir(), waiter, quick());
    ASSERT_TRUE(opened.ok()) << opened.error();
    Rig& rig = *opened->rig;
    struct Case {
        const char* state;
        std::optional<std::uint64_t> hz;
        const char* mode;
        std::optional<std::string> problem;
    };
    const std::string check = " (controlla la radio nelle impostazioni di OmniRig)";
    // The rows run in order on one link and build on each other. While the status is not 4, no
    // frequency is given and the mode is kept from before: row three carries 33554432, which is
    // USB, but still expects DATA-U from row two. 41943040 is 33554432 + 8388608, two modes at
    // once, so none is chosen. The problem clears once status 4 returns.
    const Case cases[] = {
        {"S 4 14074000 33554432 On-line", 14074000, "USB", std::nullopt},
        {"S 4 0 134217728 On-line", std::nullopt, "DATA-U", std::nullopt},
        {"S 3 14074000 33554432 Rig is not responding", std::nullopt, "DATA-U",
         "OmniRig: Rig is not responding" + check},
        {"S 3 14074000 33554432", std::nullopt, "DATA-U", "OmniRig: radio non in linea" + check},
        {"S 4 7074000 8388608 On-line", 7074000, "CW", std::nullopt},
        {"S 4 7074000 41943040 On-line", 7074000, "", std::nullopt},
        {"S 4 7074000 1 On-line", 7074000, "", std::nullopt},
        {"S x 7074000 33554432 Busy  now", std::nullopt, "", "OmniRig: Busy  now" + check},
    };
    for (const Case& c : cases) {
        ps.write("state", c.state);
        auto freq = rig.get_freq();
        ASSERT_TRUE(freq.ok()) << c.state << ": " << freq.error();
        EXPECT_EQ(*freq, c.hz) << c.state;
        EXPECT_EQ(*rig.get_mode(), c.mode) << c.state;
        EXPECT_EQ(rig.problem(), c.problem) << c.state;
    }
    // An offline radio gives a successful call without a frequency; an ERR answer to the poll
    // makes the call itself fail, with the whole line in the message.
    ps.write("state", "ERR Rig is not configured");
    auto bad = rig.get_freq();
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "OmniRig: ERR Rig is not configured");
}

TEST_F(OmniTest, CommandsRefusalsAndTheGoodbye) {
    FakePowerShell ps;
    auto opened = OmniLink::start(2, ps.own_dir(), waiter, quick());
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto& link = static_cast<OmniLink&>(*opened->rig);
    // Stop returns 0 without sending a line, and ending the split sends x.
    for (const CatCmd& c :
         std::vector<CatCmd>{cmd::Freq{7074000}, cmd::Mode{"PKTUSB"}, cmd::Mode{"USB"}, cmd::Ptt{true}, cmd::Ptt{false},
                             cmd::Split{true, 14075500}, cmd::Split{false}, cmd::Stop{}})
        EXPECT_EQ(*link.command(c), 0);
    EXPECT_EQ(*link.ok("zz"), 1) << "an ERR answer is a refusal";
    const auto t0 = Clock::now();
    EXPECT_TRUE(link.close().ok());
    EXPECT_LT(Clock::now() - t0, 500ms);
    EXPECT_EQ(ps.log(), (std::vector<std::string>{"rig 2", "f 7074000", "m 134217728", "m 33554432", "t 1", "t 0",
                                                  "s 14075500", "x", "zz", "t 0", "q"}));
}

TEST_F(OmniTest, SilenceTimesOutAndAStopEndsTheStartAtOnce) {
    FakePowerShell ps;
    auto opened = OmniLink::start(1, ps.own_dir(), waiter, hasty());
    ASSERT_TRUE(opened.ok()) << opened.error();
    ps.write("silent", "");
    auto t0 = Clock::now();
    auto got = opened->rig->get_freq();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "OmniRig non risponde (tempo scaduto)");
    EXPECT_LT(Clock::now() - t0, 800ms);
    t0 = Clock::now();
    opened = util::Err{""};
    EXPECT_LT(Clock::now() - t0, 300ms) << "dropping the link closes the script's input, which ends it";
    EXPECT_EQ(ps.log().back(), "eof");

    FakePowerShell mute({"System32"}, "");
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        flag->request();
    });
    t0 = Clock::now();
    // The stop after 200 ms has to reach the wait for the first line. The bound leaves 100 ms to
    // give up the script and return.
    auto stopped = OmniLink::start(1, mute.own_dir(), waiter);  // the full 15 s wait
    const auto took = Clock::now() - t0;
    stopper.join();
    EXPECT_FALSE(stopped.ok());
    EXPECT_LT(took, 300ms);
}

}  // namespace
}  // namespace kyb_wom::cat
