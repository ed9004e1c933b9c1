#include "ntp/ntp.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "ntp/stand_in.hpp"
#include "platform/clock.hpp"

namespace kyb_wom::ntp {
namespace {

using testing::Packet;
using testing::server_answer;
using testing::StandInNtp;

constexpr double T = 1'800'000'000.25;  // the PC's clock in these tests, frozen

// An NTP stamp has 32 bits for the seconds, which wrap at 2085978496, so from_ntp() needs a clock
// reading to pick the era. The times lie on both sides of the wrap, and 2085978495.5 + 3.0 crosses
// it: the clock is still in the old era and the stamp in the new one.
TEST(NtpStamps, EraNearestTheClock) {
    for (const double t : {T, 2085978495.5, 2085978496.0 + 100.75, 1.0e9}) {
        EXPECT_NEAR(from_ntp(to_ntp(t), t), t, 1e-6) << t;
        EXPECT_NEAR(from_ntp(to_ntp(t + 3.0), t), t + 3.0, 1e-6) << t;
    }
    // Right after the 2036 wrap the seconds field starts again from 0.
    EXPECT_EQ(to_ntp(2085978496.0 + 5.0) >> 32, 5u);
    // 0x1B is leap 0, version 3, mode 3 (client). The bytes from 40 on are left out of the zero
    // check because they hold the transmit stamp, which a server echoes.
    const auto req = request(T);
    EXPECT_EQ(req[0], 0x1B);
    for (std::size_t i = 1; i < 40; ++i) EXPECT_EQ(req[i], 0) << i;
}

struct Offered {
    const char* name;
    std::function<std::optional<Packet>(const Packet&)> answer;
    std::string error;  // after "127.0.0.1: "
};

TEST(NtpMeasure, AnswersThatDoNotCount) {
    platform::ScopedTestClock clock(T);
    // Makes a good answer and then applies one change, so a case is refused for that change alone.
    // The change is captured by value because the server's thread calls it after with() has
    // returned.
    const auto with = [](std::function<void(Packet&)> change) {
        return [change](const Packet& req) -> std::optional<Packet> {
            Packet p = server_answer(req, T + 1, T + 1);
            change(p);
            return p;
        };
    };
    // In the first byte, 0x1D is mode 5 and 0xDC is leap 3 with mode 4. Byte 31 is the last of the
    // echoed stamp: with one bit flipped the answer belongs to no request sent, so it is passed
    // over and the wait ends as it does in silence.
    const Offered cases[] = {
        {"47 bytes", with([](Packet& p) { p.resize(47); }), "risposta troppo corta"},
        {"client mode", with([](Packet& p) { p[0] = 0x1B; }), "risposta non valida"},
        {"broadcast mode", with([](Packet& p) { p[0] = 0x1D; }), "risposta non valida"},
        {"stratum 0", with([](Packet& p) { p[1] = 0; }), "server non sincronizzato"},
        {"stratum 16", with([](Packet& p) { p[1] = 16; }), "server non sincronizzato"},
        {"leap 3", with([](Packet& p) { p[0] = 0xDC; }), "server non sincronizzato"},
        {"zero time", with([](Packet& p) { std::fill(p.begin() + 40, p.end(), 0); }), "ora del server mancante"},
        {"wrong originate", with([](Packet& p) { p[31] ^= 1; }), "nessuna risposta"},
        {"silence", [](const Packet&) { return std::nullopt; }, "nessuna risposta"},
    };
    for (const auto& c : cases) {
        StandInNtp server("127.0.0.1", c.answer);
        const Server list[] = {{"127.0.0.1", server.port()}};
        // The time limit is measured on the steady clock, as the PC's clock is frozen in this
        // test.
        const auto t0 = std::chrono::steady_clock::now();
        const auto got = measure(list);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), "127.0.0.1: " + c.error) << c.name;
        // One 1.5 s deadline for the address, also when foreign answers keep coming.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.9) << c.name;
    }
}

TEST(NtpMeasure, AnswerFromAnotherSourceIsIgnored) {
    platform::ScopedTestClock clock(T);
    StandInNtp server(
        "127.0.0.1", [](const Packet& req) { return server_answer(req, T + 1, T + 1); }, "127.0.0.2");
    const Server list[] = {{"127.0.0.1", server.port()}};
    EXPECT_EQ(measure(list).error(), "127.0.0.1: nessuna risposta");
}

// The offset is the mean of T2 - T1 and T3 - T4: (1.5 + 1.3) / 2 = 1.4 for the first server and
// (2.2 + 2.0) / 2 = 2.1 for the second.
TEST(NtpMeasure, OffsetDelayAndChoiceOfServer) {
    platform::ScopedTestClock clock(T);
    // The PC is 1.4 s behind. With the frozen clock T4 - T1 is 0, so a transmit time 0.2 s before the
    // receive time makes a delay of 0.2 s: too long to stop early, and equal for both servers.
    StandInNtp a("127.0.0.1", [](const Packet& req) { return server_answer(req, T + 1.5, T + 1.3); });
    StandInNtp b("127.0.0.2", [](const Packet& req) { return server_answer(req, T + 2.2, T + 2.0); });
    const Server both[] = {{"127.0.0.1", a.port()}, {"127.0.0.2", b.port()}};
    auto got = measure(both);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->server, "127.0.0.1");  // equal delays: the first stays
    EXPECT_NEAR(got->offset, 1.4, 1e-6);
    EXPECT_NEAR(got->delay, 0.2, 1e-6);
    // One request here shows that the first answer did not end the search.
    EXPECT_EQ(b.requests(), 1);
}

// A transmit time 0.2 s after the receive time, with T4 - T1 at 0, works out as a delay of -0.2 s,
// which is raised to 0.
TEST(NtpMeasure, DelayIsNeverNegative) {
    platform::ScopedTestClock clock(T);
    StandInNtp a("127.0.0.1", [](const Packet& req) { return server_answer(req, T + 1.0, T + 1.2); });
    const Server list[] = {{"127.0.0.1", a.port()}};
    auto got = measure(list);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->delay, 0.0);
}

// Equal receive and transmit times give a delay of 0, short enough that the second server is not
// asked.
TEST(NtpMeasure, GoodFirstAnswerStopsEarly) {
    platform::ScopedTestClock clock(T);
    StandInNtp a("127.0.0.1", [](const Packet& req) { return server_answer(req, T - 0.5, T - 0.5); });
    StandInNtp b("127.0.0.2", [](const Packet& req) { return server_answer(req, T + 9, T + 9); });
    const Server both[] = {{"127.0.0.1", a.port()}, {"127.0.0.2", b.port()}};
    auto got = measure(both);
    ASSERT_TRUE(got.ok());
    EXPECT_NEAR(got->offset, -0.5, 1e-6);
    EXPECT_EQ(b.requests(), 0);
}

TEST(NtpMeasure, LaterGoodAnswerWinsOverEarlierFailures) {
    platform::ScopedTestClock clock(T);
    StandInNtp bad("127.0.0.1", [](const Packet& req) {
        Packet p = server_answer(req, T, T);
        p[1] = 0;
        return std::optional<Packet>(p);
    });
    StandInNtp good("127.0.0.2", [](const Packet& req) { return server_answer(req, T + 0.3, T + 0.3); });
    const Server list[] = {{"127.0.0.1", bad.port()}, {"127.0.0.2", good.port()}, {"no-such-host.invalid", 123}};
    auto got = measure(list);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->server, "127.0.0.2");
}

// An IPv6 address gives nothing to ask and leaves no error of its own, so the general message
// appears. A name that does not resolve does leave one, and only the name at its start is
// compared.
TEST(NtpMeasure, NamesWithoutIpv4AndNamesThatDoNotResolve) {
    const Server v6[] = {{"::1", 123}};
    EXPECT_EQ(measure(v6).error(), "nessun server raggiungibile");
    const Server none[] = {{"::1", 123}, {"no-such-host.invalid", 123}};
    const auto got = measure(none);
    EXPECT_EQ(got.error().rfind("no-such-host.invalid: ", 0), 0u) << got.error();
}

TEST(NtpMeasure, AfterTheEraWrap) {
    const double after = 2085978496.0 + 1000.5;
    platform::ScopedTestClock clock(after);
    // The time is captured by reference: it is declared before the server and so outlives the
    // server's thread.
    StandInNtp a("127.0.0.1", [&](const Packet& req) { return server_answer(req, after + 1.4, after + 1.4); });
    const Server list[] = {{"127.0.0.1", a.port()}};
    auto got = measure(list);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_NEAR(got->offset, 1.4, 1e-6);
}

}  // namespace
}  // namespace kyb_wom::ntp
