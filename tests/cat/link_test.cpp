// The rigctld link and its TCP client against a rigctld-protocol peer written here.

#include <gtest/gtest.h>

#include <thread>

#include "cat/rigctld_link.hpp"
#include "support/line_peer.hpp"

namespace kyb_wom::cat {
namespace {

using testing::LinePeer;
using namespace std::chrono_literals;

struct LinkTest : ::testing::Test {
    std::shared_ptr<StopFlag> flag = std::make_shared<StopFlag>();
    Waiter waiter{flag};

    // `ptt` is the line sent to key the radio, and `t` is the time limit given to the connection,
    // which then moves into the link.
    std::unique_ptr<Link> connect(const LinePeer& peer, std::string ptt = "T 1", std::chrono::milliseconds t = 3s) {
        auto s = tcp("127.0.0.1", peer.port(), t, waiter);
        EXPECT_TRUE(s.ok()) << s.error();
        return std::make_unique<Link>(std::move(s.value()), std::move(ptt), waiter);
    }
};

TEST_F(LinkTest, CommandCodesAndQueries) {
    // Blanks around the answer are ignored, a negative code is passed through unchanged, and a
    // code that is no number counts as -1.
    const std::pair<const char*, int> answers[] = {{"RPRT 0", 0}, {" RPRT 0 ", 0}, {"RPRT -9", -9}, {"RPRT x", -1}};
    std::string next;
    LinePeer peer([&](const std::string& line) -> std::optional<std::string> {
        if (line == "f") return next;
        if (line == "m") return next;
        return next;
    });
    auto link = connect(peer);
    for (auto [answer, code] : answers) {
        next = std::string(answer) + "\n";
        auto got = link->command(cmd::Freq{14074000});
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, code) << answer;
    }
    EXPECT_EQ(peer.lines().front(), "F 14074000");

    next = "14074000.000000\n";
    EXPECT_EQ(*link->get_freq(), std::optional<std::uint64_t>(14074000));
    next = "RPRT -11\n";
    EXPECT_EQ(*link->get_freq(), std::nullopt);
    next = "nan\n";
    EXPECT_EQ(*link->get_freq(), std::nullopt) << "not a number is no frequency";
    // A mode answer has two lines here. Both have to be read, or 3000 would be left over as the
    // answer to the next command.
    next = "PKTUSB\n3000\n";
    EXPECT_EQ(*link->get_mode(), "PKTUSB");
    peer.clear();
    // A refusal is a single line. Had the link waited for a second one, it would time out or use
    // up the RPRT 0 meant for the next command.
    next = "RPRT -1\n";
    EXPECT_EQ(*link->get_mode(), "");
    next = "RPRT 0\n";
    EXPECT_EQ(*link->command(cmd::Mode{"PKTUSB"}), 0) << "no second line was read after the RPRT answer";
    EXPECT_EQ(peer.lines(), (std::vector<std::string>{"m", "M PKTUSB 0"}));
}

TEST_F(LinkTest, RefusedAudioSourceFallsBackToPlainKeyingForGood) {
    // The first keying sends T 3, is refused and goes on with T 1, still reporting 0. The link
    // remembers this, so the second keying sends T 1 directly.
    LinePeer peer(
        [](const std::string& line) -> std::optional<std::string> { return line == "T 3" ? "RPRT -1\n" : "RPRT 0\n"; });
    auto link = connect(peer, "T 3");
    EXPECT_EQ(*link->command(cmd::Ptt{true}), 0);
    EXPECT_EQ(*link->command(cmd::Ptt{false}), 0);
    EXPECT_EQ(*link->command(cmd::Ptt{true}), 0);
    EXPECT_EQ(peer.lines(), (std::vector<std::string>{"T 3", "T 1", "T 0", "T 1"}));
}

TEST_F(LinkTest, SplitTriesTheSubReceiverBeforeGivingUp) {
    bool sub_ok = true;
    // The first split is refused on VFOB, accepted on Sub and then sets the frequency. The second
    // is refused on both: the last code, -8, is returned and no frequency is sent. VFOB is tried
    // first again, so this fallback, unlike the keying one, is not remembered.
    LinePeer peer([&](const std::string& line) -> std::optional<std::string> {
        if (line == "S 1 VFOB") return "RPRT -1\n";
        if (line == "S 1 Sub") return sub_ok ? "RPRT 0\n" : "RPRT -8\n";
        return "RPRT 0\n";
    });
    auto link = connect(peer);
    EXPECT_EQ(*link->command(cmd::Split{true, 14075500}), 0);
    sub_ok = false;
    EXPECT_EQ(*link->command(cmd::Split{true, 14075500}), -8);
    EXPECT_EQ(*link->command(cmd::Split{false, 0}), 0);
    EXPECT_EQ(peer.lines(),
              (std::vector<std::string>{"S 1 VFOB", "S 1 Sub", "I 14075500", "S 1 VFOB", "S 1 Sub", "S 0 VFOA"}));
    EXPECT_EQ(*link->command(cmd::Stop{}), 0);
    EXPECT_EQ(peer.lines().size(), 6u) << "Stop sends nothing";
}

TEST_F(LinkTest, ClosedSilentAndRunawayAnswersFail) {
    std::string mode = "drop";
    // The handler has to call the peer it is being built into, so it goes through a pointer that
    // is set before the first connection.
    LinePeer* self = nullptr;
    LinePeer peer([&](const std::string&) -> std::optional<std::string> {
        if (mode == "drop") self->drop();
        if (mode == "long") return std::string(70 * 1024, 'x') + "\n";
        return std::nullopt;
    });
    self = &peer;
    {
        auto link = connect(peer);
        auto got = link->get_freq();
        EXPECT_EQ(got.error(), "connessione chiusa");
    }
    mode = "long";
    {
        auto link = connect(peer);
        EXPECT_EQ(link->get_freq().error(), "risposta troppo lunga");
    }
    mode = "silent";
    {
        // The bound of 1 s lies below the default limit of 3 s, so passing shows that the 200 ms
        // given here is in force.
        auto link = connect(peer, "T 1", 200ms);
        const auto t0 = Clock::now();
        EXPECT_FALSE(link->get_freq().ok());
        EXPECT_LT(Clock::now() - t0, 1s);
    }
}

TEST_F(LinkTest, TricklingBytesCountAgainstOneLimit) {
    // A peer that sends one byte every 80 ms: no single read waits long, the answer as a whole does.
    int listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel pick a free one; getsockname writes it back for the client.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::listen(listen_fd, 1);
    std::thread server([&] {
        int fd = ::accept(listen_fd, nullptr, nullptr);
        for (char c : std::string("14074000\n")) {
            std::this_thread::sleep_for(80ms);
            ::send(fd, &c, 1, MSG_NOSIGNAL);
        }
        ::close(fd);
    });
    // Nine bytes at 80 ms take 720 ms, while each gap is well inside the 300 ms limit. Ending
    // before 450 ms shows that arriving bytes do not restart it.
    auto s = tcp("127.0.0.1", ntohs(a.sin_port), 300ms, waiter);
    ASSERT_TRUE(s.ok());
    const auto t0 = Clock::now();
    auto line = s->read_line(waiter);
    EXPECT_FALSE(line.ok());
    EXPECT_LT(Clock::now() - t0, 450ms);
    server.join();
    ::close(listen_fd);
}

TEST_F(LinkTest, LocalhostReachesAnIpv4OnlyListener) {
    LinePeer peer([](const std::string&) { return std::optional<std::string>("RPRT 0\n"); });
    // The blanks around the name are dropped. The name may resolve to an IPv6 address first, where
    // this peer does not listen, so the IPv4 address has to be tried too.
    auto s = tcp(" localhost ", peer.port(), 1s, waiter);
    EXPECT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(tcp("no-such-host.invalid", 1, 1s, waiter).error(), "indirizzo non valido");
    EXPECT_EQ(tcp("127.0.0.1", 1, 1s, waiter).error(), "connessione rifiutata");
}

TEST_F(LinkTest, AStopRequestEndsASilentWaitAtOnce) {
    LinePeer peer([](const std::string&) { return std::nullopt; });
    auto link = connect(peer);
    // Without the stop the wait would run to the default limit of 3 s.
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        flag->request();
    });
    const auto t0 = Clock::now();
    EXPECT_FALSE(link->get_freq().ok());
    EXPECT_LT(Clock::now() - t0, 300ms);
    stopper.join();
}

}  // namespace
}  // namespace kyb_wom::cat
