// The HRD link against a stand-in of HRD's IP server.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cat/hrd_link.hpp"
#include "hrd_support.hpp"

namespace kyb_wom::cat {
namespace {

using testing::hrd_reply;
using testing::HrdPeer;
using namespace std::chrono_literals;

// Gives each test its own stop flag and a waiter bound to it, so a stop requested in one test
// cannot end the waits of the next. The waiter is built from `flag`, which therefore has to be
// declared first.
struct HrdTest : ::testing::Test {
    std::shared_ptr<StopFlag> flag = std::make_shared<StopFlag>();
    Waiter waiter{flag};

    util::Result<Opened> connect(const HrdPeer& peer) { return HrdLink::connect("127.0.0.1", peer.port(), waiter); }
    // The cast is unchecked, so `o` must hold a link made by HrdLink::connect. The reference is
    // good only while `o` keeps that rig.
    HrdLink& as_hrd(Opened& o) { return static_cast<HrdLink&>(*o.rig); }
};

TEST(HrdFrame, RequestLayoutAndPayloadDecoding) {
    // The 17 characters take 34 bytes as 16-bit units, the closing zero unit 2 and the header 16,
    // which makes 52, or 0x34 in the first header field.
    const std::string frame = hrd_frame("[1] get frequency");
    ASSERT_EQ(frame.size(), 52u);
    EXPECT_EQ(frame.substr(0, 16), std::string("\x34\0\0\0\xCD\xAB\x34\x12\x34\x12\xCD\xAB\0\0\0\0", 16));
    EXPECT_EQ(frame.substr(16, 4), std::string("[\0001\0", 4));
    EXPECT_EQ(frame.substr(50), std::string(2, '\0'));
    EXPECT_EQ(hrd_frame("€").substr(16), std::string("\xAC\x20\0\0", 4));
    EXPECT_EQ(hrd_frame("𝄞").size(), 16u + 6u) << "a character beyond 16 bits takes a surrogate pair";

    EXPECT_EQ(hrd_payload_text(std::string("1\0\0\0x\0", 6)), "1") << "decoding stops at the first 0 unit";
    EXPECT_EQ(hrd_payload_text(std::string("O\0K\0!", 5)), "OK") << "a last odd byte is ignored";
    // 0xD800 is half a surrogate pair without its partner: it decodes to U+FFFD and the A after it
    // survives. The literal is split because the hex escape would otherwise swallow the A as
    // another digit.
    EXPECT_EQ(hrd_payload_text(std::string("\x00\xD8"
                                           "A\0",
                                           4)),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(hrd_payload_text(std::string("\x34\xD8\x1E\xDD", 4)), "𝄞");
}

TEST(HrdFrame, ButtonsAndReplyCodes) {
    using V = std::vector<std::string>;
    // With both TX and MOX present, TX is taken. Letter case is ignored but the button's own
    // spelling is returned, and a space inside a name is written as ~.
    EXPECT_EQ(hrd_tx_button(V{"Tune", "TX", "MOX"}), "TX");
    EXPECT_EQ(hrd_tx_button(V{"Tune", "mox"}), "mox");
    EXPECT_EQ(hrd_tx_button(V{"TX Tune", "Split"}), "TX~Tune");
    EXPECT_EQ(hrd_tx_button(V{"Tune", "Split"}), std::nullopt);
    EXPECT_EQ(hrd_list(" a ,, b,"), (V{"a", "b"}));
    for (const char* done : {"OK", "ok done", ""}) EXPECT_EQ(hrd_reply_code(done), 0) << done;
    for (const char* refused : {"Error", "o"}) EXPECT_EQ(hrd_reply_code(refused), 1) << refused;
}

TEST_F(HrdTest, RadioListGivesContextAndLabel) {
    struct Case {
        const char* radios;
        const char* context;
        const char* label;
    };
    // The first entry that is not blank is used. In the first row its number 2 becomes the context
    // although radio 1 is also listed; in the second no number is given, so the context falls back
    // to 1.
    for (const Case c :
         {Case{"2:IC-7300, 1:FT-991A", "[2] ", "HRD · IC-7300"}, Case{" , FT-991A", "[1] ", "HRD · FT-991A"}}) {
        HrdPeer peer([&](const std::string& text) -> std::vector<std::string> {
            if (text == "get radios") return {hrd_reply(c.radios)};
            return testing::plain_hrd(text);
        });
        auto opened = connect(peer);
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(opened->label, c.label);
        EXPECT_EQ(as_hrd(*opened).context(), c.context);
        // The radio list is asked for without a context, since the context comes from its answer.
        EXPECT_EQ(peer.texts(), (std::vector<std::string>{"get radios", std::string(c.context) + "get buttons",
                                                          std::string(c.context) + "get dropdown-list {Mode}"}));
    }
    HrdPeer empty([](const std::string& text) -> std::vector<std::string> {
        if (text == "get radios") return {hrd_reply("")};
        return testing::plain_hrd(text);
    });
    auto none = connect(empty);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "HRD non ha radio collegate in Rig Control");
}

TEST_F(HrdTest, CommandsAndPolls) {
    // Captured by reference, so changing it later changes the mode the peer reports.
    std::string last_mode = "USB";
    HrdPeer peer([&](const std::string& text) { return testing::plain_hrd(text, 14074000, last_mode); });
    auto opened = connect(peer);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Rig& rig = *opened->rig;
    EXPECT_EQ(as_hrd(*opened).modes(), (std::vector<std::string>{"USB", "LSB", "PKT-U", "DATA"}));
    EXPECT_EQ(as_hrd(*opened).tx_button(), "TX");
    // Drops the texts of the handshake, so the list and the index into the lengths below count
    // from the first command.
    peer.clear();

    // The mode is sent with its zero-based place in the list from the handshake: PKTUSB becomes
    // PKT-U, third in USB, LSB, PKT-U, DATA, hence 2.
    EXPECT_EQ(*rig.command(cmd::Mode{"PKTUSB"}), 0);
    EXPECT_EQ(*rig.command(cmd::Mode{"USB"}), 0);
    EXPECT_EQ(*rig.command(cmd::Freq{7074000}), 0);
    EXPECT_EQ(*rig.command(cmd::Ptt{true}), 0);
    EXPECT_EQ(*rig.command(cmd::Split{true, 7075500}), 0);
    EXPECT_EQ(*rig.command(cmd::Split{false}), 0);
    EXPECT_EQ(*rig.command(cmd::Stop{}), 0);
    last_mode = "PKT-U";
    EXPECT_EQ(*rig.get_freq(), std::optional<std::uint64_t>(14074000));
    EXPECT_EQ(*rig.get_mode(), "PKT-U");
    // The transmitter is still keyed at this point, so closing has to release it: TX 0 is the last
    // text expected.
    EXPECT_TRUE(rig.close().ok());
    EXPECT_EQ(peer.texts(), (std::vector<std::string>{"[1] set dropdown Mode PKT-U 2", "[1] set dropdown Mode USB 0",
                                                      "[1] set frequency-hz 7074000", "[1] set button-select TX 1",
                                                      "[1] get frequency", "[1] get dropdown-text {Mode}",
                                                      "[1] set button-select TX 0"}))
        << "split commands send nothing";
    EXPECT_EQ(peer.lengths()[4], 52u);
}

TEST_F(HrdTest, FrequencyRepliesAndRefusals) {
    std::string reply;
    HrdPeer peer([&](const std::string& text) -> std::vector<std::string> {
        if (text.ends_with("get frequency") || text.ends_with("set frequency-hz 1")) return {hrd_reply(reply)};
        return testing::plain_hrd(text);
    });
    auto opened = connect(peer);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Rig& rig = *opened->rig;
    // Fractions are cut, a negative value becomes 0, and text that is no finite number gives a
    // successful call without a frequency.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"14074000.9", 14074000}, {"-5", 0}, {"abc", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}};
    for (auto [text, hz] : cases) {
        reply = text;
        auto got = rig.get_freq();
        ASSERT_TRUE(got.ok()) << text;
        EXPECT_EQ(*got, hz) << text;
    }
    reply = "Error: no radio";
    EXPECT_EQ(*rig.command(cmd::Freq{1}), 1);
}

TEST_F(HrdTest, WithoutButtonsOrModesTheLinkStillWorks) {
    HrdPeer peer([](const std::string& text) -> std::vector<std::string> {
        if (text.ends_with("get buttons")) return {hrd_reply("Tune, Split")};
        // The declared length 15 is smaller than the 16-byte header. The connection opens all the
        // same, with an empty mode list.
        if (text.ends_with("get dropdown-list {Mode}")) return {hrd_reply(std::string(), 15)};  // a broken reply
        return testing::plain_hrd(text);
    });
    auto opened = connect(peer);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(as_hrd(*opened).modes().empty());
    peer.clear();
    // Neither Tune nor Split can key the radio, so the command ends with its own code before
    // sending, and closing has no button to release.
    EXPECT_EQ(*opened->rig->command(cmd::Ptt{true}), NO_TX_BUTTON);
    EXPECT_TRUE(opened->rig->close().ok());
    EXPECT_TRUE(peer.texts().empty()) << "nothing is sent without a transmit button";
}

TEST_F(HrdTest, MalformedHeadersAndSplitReplies) {
    std::vector<std::string> next;
    HrdPeer peer([&](const std::string& text) -> std::vector<std::string> {
        if (text.ends_with("get frequency")) return next;
        return testing::plain_hrd(text);
    });
    auto opened = connect(peer);
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto& link = as_hrd(*opened);

    const std::string good = hrd_reply("7074000");
    // The cuts fall inside the 4-byte length field and one byte into the payload, halfway through
    // a 16-bit unit, so both header and text have to be gathered across reads.
    next = {good.substr(0, 3), good.substr(3, 14), good.substr(17)};
    EXPECT_EQ(*link.cmd("get frequency"), "7074000") << "a reply in three pieces";
    next = {hrd_reply("", 16).substr(0, 16)};
    EXPECT_EQ(*link.cmd("get frequency"), "") << "a bare header is an empty reply";
    // A length below the header size, a length just over a million and a marker one off 0x1234ABCD
    // are all rejected with the same message.
    for (const std::string& bad : {hrd_reply("x", 15), hrd_reply("x", 1000001), hrd_reply("x", {}, 0x1234ABCE)}) {
        next = {bad};
        auto got = link.cmd("get frequency");
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "risposta HRD non valida");
    }
}

TEST_F(HrdTest, OneLimitCoversHeaderAndPayloadAndAStopEndsTheWait) {
    std::atomic<bool> trickle{true};
    HrdPeer peer(
        [&](const std::string& text) -> std::vector<std::string> {
            if (!text.ends_with("get frequency")) return testing::plain_hrd(text);
            if (!trickle) return {};
            // One byte every 150 ms: every single read is quick, the whole reply would take 5 s.
            const std::string r = hrd_reply("14074000");
            std::vector<std::string> bytes;
            for (char c : r) bytes.emplace_back(1, c);
            return bytes;
        },
        150ms);
    {
        auto opened = connect(peer);
        ASSERT_TRUE(opened.ok()) << opened.error();
        // Both bounds matter: an end before 2.9 s would mean giving up early, and one after 3.5 s
        // would suggest that arriving bytes had extended the limit.
        const auto t0 = Clock::now();
        EXPECT_FALSE(opened->rig->get_freq().ok());
        const auto took = Clock::now() - t0;
        EXPECT_GE(took, 2900ms);
        EXPECT_LT(took, 3500ms);
    }

    trickle = false;  // a silent server from now on
    auto again = connect(peer);
    ASSERT_TRUE(again.ok()) << again.error();
    // The stop comes 200 ms into a wait that would otherwise last about 3 s, so an end before 300
    // ms has to come from the flag.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        flag->request();
    });
    const auto t0 = Clock::now();
    auto got = again->rig->get_freq();
    const auto took = Clock::now() - t0;
    stopper.join();
    EXPECT_FALSE(got.ok());
    EXPECT_LT(took, 300ms) << "the wait wakes on the stop";
}

}  // namespace
}  // namespace kyb_wom::cat
