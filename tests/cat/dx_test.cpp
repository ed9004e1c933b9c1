// The DX Lab Commander link against a stand-in of Commander's TCP server.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cat/dx_link.hpp"
#include "dx_support.hpp"

namespace kyb_wom::cat {
namespace {

using testing::DxPeer;
using namespace std::chrono_literals;

// Checks the Commander link at two levels: the text functions alone, then a link opened over
// loopback to a DxPeer that records each whole command and answers as the test decides. Opening
// already sends one CmdGetFreq and needs its answer, so a peer that stays silent or closes makes
// open fail. The waiter is built from the flag and must be declared after it; requesting the flag
// ends a wait early.
struct DxTest : ::testing::Test {
    std::shared_ptr<StopFlag> flag = std::make_shared<StopFlag>();
    Waiter waiter{flag};

    util::Result<Opened> open(const DxPeer& peer) { return DxLink::open("127.0.0.1", peer.port(), waiter); }
};

TEST(DxFormat, FieldsKhzAndFrequencyAnswers) {
    EXPECT_EQ(dx_khz(14074000), "14074.000");
    EXPECT_EQ(dx_khz(7047500), "7047.500");
    EXPECT_EQ(dx_khz(999), "0.999");
    // Infinity must give no value, since converting it to an integer is undefined.
    const std::string overflowing(400, '9');  // beyond a double: infinity
    // Answers are in kHz and results in Hz. Where both marks occur the later one is the decimal
    // mark, so "14,074.000" and "14.074,000" are the same frequency. Blanks are dropped and
    // fractions of a hertz rounded: 14 074.0006 kHz is 14074000.6 Hz, which gives 14074001.
    const std::pair<const char*, std::optional<std::uint64_t>> khz[] = {
        {"14,074.000", 14074000},    {"14074.000", 14074000},
        {"14.074,000", 14074000},    {"14074", 14074000},
        {" 14 074.0006 ", 14074001}, {"abc", std::nullopt},
        {".", std::nullopt},         {overflowing.c_str(), std::nullopt}};
    for (auto [text, hz] : khz) EXPECT_EQ(parse_khz(text), hz) << text;

    EXPECT_EQ(dx_find("junk<CmdFreq:9>14074.000", "CmdFreq"), "14074.000");
    EXPECT_EQ(dx_find("<CmdFreq:+3>abc", "CmdFreq"), "abc");
    // Ten bytes are announced but only four are there, so the reader has to wait for more and not
    // take "14,0".
    EXPECT_EQ(dx_find("<CmdFreq:10>14,0", "CmdFreq"), std::nullopt) << "an incomplete value";
    EXPECT_EQ(dx_find("<CmdFreq:x>1", "CmdFreq"), std::nullopt);
    EXPECT_EQ(dx_find("<CmdFreq:99999999999999999999999>1", "CmdFreq"), std::nullopt) << "a length beyond 64 bits";
    EXPECT_EQ(dx_find("<CmdFreq:1", "CmdFreq"), std::nullopt);
}

TEST_F(DxTest, EveryCommandAsSent) {
    DxPeer peer(testing::plain_dx);
    auto opened = open(peer);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->label, "DX Lab Commander");
    Rig& rig = *opened->rig;
    // The commands run in the order of the list below. PKTUSB goes out as DATA-U, and Stop and the
    // close together add just one CmdRX.
    for (const CatCmd& c : std::vector<CatCmd>{cmd::Freq{14074000}, cmd::Freq{7047500}, cmd::Mode{"PKTUSB"},
                                               cmd::Mode{"USB"}, cmd::Ptt{true}, cmd::Ptt{false},
                                               cmd::Split{true, 14075500}, cmd::Split{false}, cmd::Stop{}})
        EXPECT_EQ(*rig.command(c), 0);
    EXPECT_TRUE(rig.close().ok());
    // The parameters length counts the nested fields with their tags: 12 for "<xcvrfreq:9>", 9 for
    // the frequency, 16 for "<SuppressDual:1>" and 1 for "Y" make 38. The shorter 7047.500 makes
    // 37.
    const std::vector<std::string> want = {
        "<command:10>CmdGetFreq<parameters:0>",
        "<command:10>CmdSetFreq<parameters:38><xcvrfreq:9>14074.000<SuppressDual:1>Y",
        "<command:10>CmdSetFreq<parameters:37><xcvrfreq:8>7047.500<SuppressDual:1>Y",
        "<command:10>CmdSetMode<parameters:11><1:6>DATA-U",
        "<command:10>CmdSetMode<parameters:8><1:3>USB",
        "<command:5>CmdTX<parameters:0>",
        "<command:5>CmdRX<parameters:0>",
        "<command:11>CmdQSXSplit<parameters:38><xcvrfreq:9>14075.500<SuppressDual:1>Y",
        "<command:8>CmdSplit<parameters:8><1:3>off",
        "<command:5>CmdRX<parameters:0>"};
    // Set commands get no answer here, so the peer may still be reading after close returns. The
    // loop gives it up to 200 times 5 ms, one second.
    for (int i = 0; i < 200 && peer.commands().size() < want.size(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(peer.commands(), want);
}

TEST_F(DxTest, AnswersInPiecesAfterStrayBytesAndTheKeptMode) {
    std::vector<std::string> freq = {"<CmdFreq:9>14074.000"};
    // Atomic because the peer reads it in its callback while the test changes it.
    std::atomic<bool> mode_answers{true};
    DxPeer peer([&](const std::string& name) -> std::vector<std::string> {
        if (name == "CmdGetFreq") return freq;
        // The length 5 includes both blanks, which the link has to trim.
        if (name == "CmdSendMode" && mode_answers) return {"<CmdMode:5> USB "};
        return {};
    });
    auto opened = open(peer);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Rig& rig = *opened->rig;
    // The first value is split 4 + 6 bytes to make its announced 10. In the second, two other
    // fields come first and "70" and "74" join to 7074 kHz. An unreadable number is a successful
    // read without a value, not a link error.
    const std::pair<std::vector<std::string>, std::optional<std::uint64_t>> cases[] = {
        {{"<CmdFreq:10>14,0", "74.000"}, 14074000},
        {{"<CmdMode:3>LSB<other:2>xx", "<CmdFreq:4>70", "74"}, 7074000},
        {{"<CmdFreq:3>abc"}, std::nullopt},
        {{"<CmdFreq:10>14.074,000"}, 14074000}};
    for (const auto& [pieces, hz] : cases) {
        freq = pieces;
        auto got = rig.get_freq();
        ASSERT_TRUE(got.ok()) << pieces.front() << ": " << got.error();
        EXPECT_EQ(*got, hz) << pieces.front();
    }
    EXPECT_EQ(*rig.get_mode(), "USB");
    mode_answers = false;
    const auto t0 = Clock::now();
    EXPECT_EQ(*rig.get_mode(), "USB") << "a mode query without answer keeps the last mode";
    // The old mode may be returned only after the full wait of about 3 s; the bound leaves a
    // little room for timer error.
    EXPECT_GE(Clock::now() - t0, 2900ms);
}

TEST_F(DxTest, AnAnswerAlreadyThereIsTakenAtOnce) {
    DxPeer peer(testing::plain_dx);
    auto opened = open(peer);
    ASSERT_TRUE(opened.ok()) << opened.error();
    const auto t0 = Clock::now();
    // Forty queries that each sat out the 250 ms limit would take 10 s, so the bound of one second
    // shows that reads return as soon as data arrives.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(opened->rig->get_freq().ok());
        ASSERT_TRUE(opened->rig->get_mode().ok());
    }
    EXPECT_LT(Clock::now() - t0, 1s) << "the 250 ms read limit is no pause";
}

TEST_F(DxTest, SilentClosedAndFloodingServers) {
    DxPeer silent([](const std::string&) { return std::vector<std::string>{}; });
    auto t0 = Clock::now();
    auto none = open(silent);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Commander non risponde");
    EXPECT_LT(Clock::now() - t0, 3500ms);

    DxPeer closed(testing::plain_dx);
    // A closed connection must be reported as such and not as a silent Commander.
    closed.bytes().refuse_talk(true);
    auto gone = open(closed);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "connessione chiusa");

    // Far more text than is kept, the answer last: the oldest bytes go, the answer is still found.
    DxPeer flood([](const std::string& name) -> std::vector<std::string> {
        if (name != "CmdGetFreq") return {};
        return {std::string(200 * 1024, 'x') + "<CmdFreq:9>14074.000"};
    });
    auto flooded = open(flood);
    EXPECT_TRUE(flooded.ok()) << flooded.error();

    // The last case, because it requests the stop on the flag shared by the whole fixture.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        flag->request();
    });
    t0 = Clock::now();
    auto stopped = open(silent);
    const auto took = Clock::now() - t0;
    // Joined before the checks, since destroying a thread that is still joinable ends the whole
    // program.
    stopper.join();
    EXPECT_FALSE(stopped.ok());
    EXPECT_LT(took, 300ms) << "the query wakes on the stop";
}

}  // namespace
}  // namespace kyb_wom::cat
