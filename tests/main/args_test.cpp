/*
 * Runs tables of inputs through the functions that decide how the program starts: which arguments
 * count, whether the JTAlert handover applies, what a relaunch passes on, and which title and
 * screenshot size result. The functions get plain values and share no state here, so the order of
 * the cases does not matter. Malformed numbers lead to a fallback value and not to an error: 0 for
 * a process id, 1440 x 900 for a size.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/main.hpp"

namespace kyb_wom::main {
namespace {

// The expected result lists the instance name, the screenshot path and the one-shot action, in
// that order; std::nullopt or {} means not given. An empty instance name is not the same as none:
// "--instance=" yields "" and still keeps a later "--instance Y" out.
struct ScanCase {
    const char* name;
    std::vector<std::string> args;
    StartArgs want;
};

TEST(ScanArgs, Table) {
    const std::vector<ScanCase> cases = {
        {"nothing", {}, {}},
        {"first --instance wins", {"--instance", "A", "--instance", "B"}, {"A", std::nullopt, std::nullopt}},
        {"joined then separate", {"--instance=X", "--instance", "Y"}, {"X", std::nullopt, std::nullopt}},
        {"separate then joined", {"--instance", "Y", "--instance=X"}, {"Y", std::nullopt, std::nullopt}},
        {"empty joined name is a name", {"--instance=", "--instance", "Y"}, {"", std::nullopt, std::nullopt}},
        {"--instance as the last argument", {"--instance"}, {}},
        {"--instance takes the next argument whatever it is",
         {"--instance", "--screenshot", "a.png"},
         {"--screenshot", std::nullopt, std::nullopt}},
        {"last --screenshot wins", {"--screenshot", "a.png", "--screenshot", "b.png"}, {std::nullopt, "b.png", {}}},
        {"--screenshot without a path", {"--screenshot"}, {}},
        {"other arguments are ignored",
         {"-x", "--rig-name=KYB-WOM", "--INSTANCE", "Z", "--screenshot", "s.png"},
         {std::nullopt, "s.png", std::nullopt}},
        {"--write-icon acts at its position",
         {"--instance", "X", "--write-icon", "i.ico", "--instance", "Y"},
         {"X", std::nullopt, OneShot{WriteIcon{"i.ico"}}}},
        {"options behind a one-shot are not read",
         {"--write-icon", "i.ico", "--instance", "X"},
         {std::nullopt, std::nullopt, OneShot{WriteIcon{"i.ico"}}}},
        {"--write-icon without a path starts normally", {"--instance", "X", "--write-icon"}, {"X", {}, {}}},
        {"--write-art",
         {"--write-art", "out", "--write-icon", "i.ico"},
         {std::nullopt, std::nullopt, OneShot{WriteArt{"out"}}}},
        {"--jtalert-stub",
         {"--screenshot", "a.png", "--jtalert-stub", "+123"},
         {std::nullopt, "a.png", OneShot{JtalertStub{123}}}},
        {"--jtalert-stub with a bad id waits for 0",
         {"--jtalert-stub", "abc"},
         {std::nullopt, std::nullopt, OneShot{JtalertStub{0}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_args(c.args), c.want) << c.name;
}

// The whole text must be digits after at most one plus, and the value must fit in 32 bits.
// Otherwise the result is 0, not the part that could be read: "12 " gives 0, not 12.
TEST(ParsePid, UnsignedDecimalWithOptionalPlus) {
    EXPECT_EQ(parse_pid("123"), 123u);
    EXPECT_EQ(parse_pid("+123"), 123u);
    EXPECT_EQ(parse_pid("4294967295"), 4294967295u);
    EXPECT_EQ(parse_pid("007"), 7u);
    for (const char* bad : {"-1", "4294967296", "abc", "", "+", "++1", " 12", "12 ", "1e3", "0x10"})
        EXPECT_EQ(parse_pid(bad), 0u) << bad;
}

// A key left out of the settings is a switch nobody has set, and that counts as on.
struct HandoverCase {
    const char* name;
    settings::Map values;
    bool applies;
};

// The two switches differ in when they count. udp_enabled is looked at only if settings_ver holds
// a valid, current version, while udp_jtalert counts in old files too. With version 1, UDP off
// still applies but JTAlert off does not. A switch that counts and is present must be exactly
// "true".
TEST(JtalertHandover, DecisionTable) {
    const std::vector<HandoverCase> cases = {
        {"no settings file", {}, true},
        {"everything on", {{"settings_ver", "2"}, {"udp_enabled", "true"}, {"udp_jtalert", "true"}}, true},
        {"switches missing", {{"settings_ver", "2"}, {"my_call", "Q1KMN"}}, true},
        {"UDP off in a current file",
         {{"settings_ver", "2"}, {"udp_enabled", "false"}, {"udp_jtalert", "true"}},
         false},
        {"UDP off in an old file", {{"settings_ver", "1"}, {"udp_enabled", "false"}, {"udp_jtalert", "true"}}, true},
        {"UDP off, no version", {{"udp_enabled", "false"}, {"udp_jtalert", "true"}}, true},
        {"UDP off, version not a number", {{"settings_ver", "2a"}, {"udp_enabled", "false"}}, true},
        // A version must be an unsigned 32-bit integer: one that does not fit is no version, "+2" is version 2.
        {"UDP off, version huge", {{"settings_ver", "99999999999999999999999"}, {"udp_enabled", "false"}}, true},
        {"UDP off, version past 32 bits", {{"settings_ver", "4294967298"}, {"udp_enabled", "false"}}, true},
        {"UDP off, version with a plus", {{"settings_ver", "+2"}, {"udp_enabled", "false"}}, false},
        {"UDP off, version with leading zeros", {{"settings_ver", "002"}, {"udp_enabled", "false"}}, false},
        {"JTAlert off", {{"settings_ver", "2"}, {"udp_enabled", "true"}, {"udp_jtalert", "false"}}, false},
        {"True with a capital is not true", {{"settings_ver", "2"}, {"udp_jtalert", "True"}}, false},
        {"UDP True with a capital in a current file", {{"settings_ver", "2"}, {"udp_enabled", "True"}}, false},
        {"JTAlert off in an old file", {{"settings_ver", "1"}, {"udp_jtalert", "false"}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(jtalert_applies(c.values), c.applies) << c.name;
}

// Arguments are dropped by how they begin, so --rig-namex goes as well, even right behind
// --screenshot. Only the argument itself is removed: the "x" after a separate --rig-name stays,
// and the rest keep their order.
TEST(JtalertHandover, RelaunchArgumentsLoseEveryRigName) {
    const std::vector<std::string> args = {
        "--instance", "RX2", "--rig-name=KYB-WOM-RX2", "--screenshot", "--rig-namex", "a.png", "--rig-name", "x"};
    EXPECT_EQ(relaunch_args(args), (std::vector<std::string>{"--instance", "RX2", "--screenshot", "a.png", "x"}));
}

TEST(WindowTitle, MainInstanceAndNamedInstance) {
    // The version is part of both expected titles, so a new version number has to be entered in
    // both.
    EXPECT_EQ(window_title(""), "KYB-WOM 1.0.19 — stazione digitale");
    EXPECT_EQ(window_title("RX2"), "KYB-WOM 1.0.19 — istanza RX2");
}

// Spaces around the numbers are accepted, but one bad part discards the whole size: "1280x" gives
// 1440 x 900, not a width of 1280. Zero, negative, fractional and overflowing numbers fall back in
// the same way.
TEST(ShotSize, TwoNumbersJoinedByALowerCaseX) {
    using Size = std::pair<int, int>;
    EXPECT_EQ(shot_size("1280x720"), Size(1280, 720));
    EXPECT_EQ(shot_size(" 1100 x 720 "), Size(1100, 720));
    for (const char* bad :
         {"1280X720", "1280x", "x720", "1280", "", "1280x720x5", "-1280x720", "0x720", "12.5x720", "99999999999x720"})
        EXPECT_EQ(shot_size(bad), Size(1440, 900)) << bad;
    EXPECT_EQ(shot_size(std::nullopt), Size(1440, 900));
}

}  // namespace
}  // namespace kyb_wom::main
