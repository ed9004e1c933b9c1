/*
 * Runs real servers on loopback and talks to them with raw sockets, checking PIN locking, origin
 * checks, routes, time limits, connection caps, shutdown and restart. Requests go in through get,
 * post or a RawClient; accepted commands come out through poll on the Remote, and set_state sets
 * what /api/state returns. The lock test moves a test clock by hand, while the time limit and
 * connection tests wait in real time, so their sleeps and tolerances matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "remote/remote.hpp"
#include "support/raw_http.hpp"

namespace kyb_wom::remote {
namespace {

using namespace std::chrono_literals;
using testing::body_of;
using testing::RawClient;
using testing::status_of;
using Steady = std::chrono::steady_clock;

Remote start_server(std::string_view pin = "1234") {
    // Port 0 lets the system choose a free port, so tests don't collide; callers read the real one
    // from port().
    auto r = Remote::start(0, pin);
    EXPECT_TRUE(r.ok()) << r.error();
    return std::move(r).value();
}

std::string get(std::uint16_t port, std::string_view target) {
    return RawClient::exchange(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n");
}

// The Host header names the loopback address and port, which the origin test relies on for its
// matching case. Whatever is passed as extra must be whole header lines, each with its own line
// end, because Content-Length follows directly.
std::string post(std::uint16_t port, std::string_view target, std::string_view body, std::string_view extra = "") {
    return RawClient::exchange(port, "POST " + std::string(target) +
                                         " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                                         std::string(extra) + "Content-Length: " + std::to_string(body.size()) +
                                         "\r\n\r\n" + std::string(body));
}

TEST(RemoteServer, RefusesAShortPin) {
    // Spaces around the PIN don't count towards its length: " 123 " is five characters but only
    // three after trimming, and is refused, while " 1234 " is accepted below.
    for (const char* pin : {"", "   ", " 123 ", "abc"}) {
        auto r = Remote::start(0, pin);
        ASSERT_FALSE(r.ok()) << pin;
        EXPECT_EQ(r.error(), SHORT_PIN);
    }
    EXPECT_TRUE(Remote::start(0, " 1234 ").ok());
}

TEST(RemoteServer, PortTakenGivesTheSystemsError) {
    Remote first = start_server();
    // first is still alive and holds the port, so this start has to fail.
    auto second = Remote::start(first.port(), "1234");
    ASSERT_FALSE(second.ok());
    EXPECT_FALSE(second.error().empty());
}

TEST(RemoteServer, PinGuardsStateAndCommandsButNotThePage) {
    Remote r = start_server("  4321 ");
    const auto p = r.port();
    EXPECT_EQ(status_of(get(p, "/?pin=x")), "200 OK");
    EXPECT_EQ(status_of(get(p, "/index.html")), "200 OK");
    EXPECT_EQ(body_of(get(p, "/api/state")), "pin");
    EXPECT_EQ(status_of(get(p, "/api/state?pin=4321")), "200 OK");
    EXPECT_EQ(body_of(get(p, "/api/state?pin=4321")), "{}");
    // The first pin in the query decides, so the wrong second one does no harm.
    EXPECT_EQ(status_of(get(p, "/api/state?pin=4321&pin=0")), "200 OK");
    r.set_state("{\"a\":1}");
    // "%34" decodes to "4", which makes the value 4321.
    EXPECT_EQ(body_of(get(p, "/api/state?pin=%34321")), "{\"a\":1}");
    EXPECT_EQ(body_of(post(p, "/api/cmd", "cq")), "pin");
    // The command sent without a PIN was answered "pin" and must not have reached the queue.
    EXPECT_TRUE(r.poll().empty());
    EXPECT_EQ(body_of(post(p, "/api/cmd?pin=4321", "cq")), "ok");
    EXPECT_EQ(body_of(post(p, "/api/cmd?pin=4321", "bogus")), "?");
    EXPECT_EQ(body_of(post(p, "/api/cmd?pin=4321", "halt")), "ok");
    // Of the three commands sent with the PIN, the unknown one is answered "?" and not queued; the
    // other two come out in the order they were sent.
    const auto cmds = r.poll();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Cq>(cmds[0]));
    EXPECT_TRUE(std::holds_alternative<Halt>(cmds[1]));
    EXPECT_GT(r.last_authorised(), 0.0);
}

TEST(RemoteServer, ForeignOriginCannotCommand) {
    Remote r = start_server();
    const auto p = r.port();
    const std::string own = "Origin: http://127.0.0.1:" + std::to_string(p) + "\r\n";
    EXPECT_EQ(body_of(post(p, "/api/cmd?pin=1234", "cq", own)), "ok");
    EXPECT_EQ(status_of(post(p, "/api/cmd?pin=1234", "cq", "Origin: http://evil.example\r\n")), "403 Forbidden");
    EXPECT_EQ(status_of(post(p, "/api/cmd?pin=1234", "cq", "Origin: null\r\n")), "403 Forbidden");
    // Only the command with the server's own origin was queued; both refused ones left nothing
    // behind, although their PIN was right.
    EXPECT_EQ(r.poll().size(), 1u);
}

TEST(RemoteServer, WrongPinsLockTheAddressForAMinute) {
    // The lock is measured on this clock, so a minute passes without waiting and no time goes by
    // except through advance.
    platform::ScopedTestClock clock(1'000'000.0);
    Remote r = start_server();
    const auto p = r.port();
    // No PIN and a repeated wrong one are no new guesses.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(body_of(get(p, "/api/state")), "pin");
    // Ten requests with the same wrong PIN count as one guess. With 1111, 2222 and 3333 that makes
    // four, and 4444 is the fifth, which locks the address.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(body_of(get(p, "/api/state?pin=0000")), "pin");
    EXPECT_EQ(body_of(get(p, "/api/state?pin=1111")), "pin");
    EXPECT_EQ(body_of(get(p, "/api/state?pin=2222")), "pin");
    EXPECT_EQ(body_of(get(p, "/api/state?pin=3333")), "pin");
    EXPECT_EQ(body_of(get(p, "/api/state?pin=4444")), "bloccato");
    // While the lock holds, the right PIN is refused too; otherwise the answer would tell a
    // guesser that it had been found.
    EXPECT_EQ(body_of(get(p, "/api/state?pin=1234")), "bloccato");
    EXPECT_EQ(body_of(post(p, "/api/cmd?pin=1234", "cq")), "bloccato");
    EXPECT_EQ(status_of(get(p, "/")), "200 OK");  // the page itself is still served
    // At 59 s the lock still holds, and at 60.5 s it is gone. The requests refused in between, the
    // one at 59 s included, did not start the minute again.
    clock.advance(59.0);
    EXPECT_EQ(body_of(get(p, "/api/state?pin=1234")), "bloccato");
    clock.advance(1.5);
    EXPECT_EQ(body_of(get(p, "/api/state?pin=1234")), "{}");
    // A right PIN wipes the count.
    for (const char* wrong : {"1", "2", "3", "4"}) get(p, std::string("/api/state?pin=") + wrong);
    EXPECT_EQ(body_of(get(p, "/api/state?pin=1234")), "{}");
    // After the four wrong PINs above this would be the fifth and would lock the address, had the
    // right one not cleared them.
    EXPECT_EQ(body_of(get(p, "/api/state?pin=5")), "pin");
}

TEST(RemoteServer, RoutesMethodsAndHeaders) {
    Remote r = start_server();
    const auto p = r.port();
    // Paths and methods must match exactly: a known path with the wrong method, a lower-case
    // "get", a trailing slash and an empty request line all end in the same 404.
    for (const char* req :
         {"GET /api/cmd?pin=1234 HTTP/1.1\r\n\r\n", "POST /api/state?pin=1234 HTTP/1.1\r\n\r\n",
          "HEAD / HTTP/1.1\r\n\r\n", "get / HTTP/1.1\r\n\r\n", "GET /api/state/ HTTP/1.1\r\n\r\n", "\r\n\r\n"}) {
        const std::string a = RawClient::exchange(p, req);
        EXPECT_EQ(status_of(a), "404 Not Found") << req;
        EXPECT_EQ(body_of(a), "not found");
        EXPECT_NE(a.find("Cache-Control: no-store\r\nConnection: close\r\n"), std::string::npos);
    }
    // A length that is no number: an empty body, which is no command.
    EXPECT_EQ(body_of(RawClient::exchange(p, "POST /api/cmd?pin=1234 HTTP/1.1\r\nContent-Length: x\r\n\r\ncq")), "?");
    // Only the first 4096 bytes are the command; the answer comes without the rest being read.
    RawClient big(p);
    // "cq" and 4094 spaces make exactly 4096 bytes, while the header promises 100000. The rest is
    // never sent, so a server that waited for it would not answer "ok".
    big.send("POST /api/cmd?pin=1234 HTTP/1.1\r\nContent-Length: 100000\r\n\r\ncq" + std::string(4094, ' '));
    EXPECT_EQ(body_of(big.read_all(3s)), "ok");
}

TEST(RemoteServer, AbusiveRequestsAreClosedUnanswered) {
    Remote r = start_server();
    const auto p = r.port();
    std::string many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 65; ++i) many += "X: 1\r\n";
    // Each case breaks one rule: the length of the request line, the length of a header, the
    // number of headers, and valid UTF-8 (0xC3 opens a two-byte sequence that 0x28 can't
    // continue).
    const std::string cases[] = {
        "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
        many + "\r\n",
        "GET /\xc3\x28 HTTP/1.1\r\n\r\n",
    };
    for (const auto& req : cases) {
        RawClient c(p);
        c.send(req);
        bool closed = false;
        EXPECT_EQ(c.read_all(3s, &closed), "");
        EXPECT_TRUE(closed);
    }
}

TEST(RemoteServer, SilentClientClosedAfterFiveSeconds) {
    Remote r = start_server();
    RawClient c(r.port());
    c.send("GET / HT");
    const auto t0 = Steady::now();
    bool closed = false;
    EXPECT_EQ(c.read_all(8s, &closed), "");
    EXPECT_TRUE(closed);
    const double took = std::chrono::duration<double>(Steady::now() - t0).count();
    // The lower bound shows that the server waited out its time limit instead of closing at once;
    // the upper one leaves room for scheduling delays.
    EXPECT_GT(took, 4.8);
    EXPECT_LT(took, 6.0);
}

TEST(RemoteServer, DrippingClientClosedFiveSecondsAfterAccept) {
    Remote r = start_server();
    RawClient c(r.port());
    const auto t0 = Steady::now();
    std::atomic<bool> done{false};
    // The request is 142 bytes long, so at 300 ms a byte it would take over 40 s. Bytes keep
    // arriving until the end, so a limit that started again with each one would not fire within
    // the time allowed here.
    std::thread drip([&] {
        const std::string req = "GET /api/state?pin=1234 HTTP/1.1\r\nX-Slow: " + std::string(100, 'a');
        for (char ch : req) {
            if (done.load() || !c.send(std::string_view(&ch, 1))) break;
            std::this_thread::sleep_for(300ms);
        }
    });
    bool closed = false;
    EXPECT_EQ(c.read_all(8s, &closed), "");
    // Set before the join, so that the thread stops at its next byte instead of going on until a
    // send fails.
    done = true;
    drip.join();
    EXPECT_TRUE(closed);
    const double took = std::chrono::duration<double>(Steady::now() - t0).count();
    EXPECT_GT(took, 4.8);
    EXPECT_LT(took, 6.0);
}

// Whether the server closed the connection without a word, waiting at most `limit`.
bool closed_unanswered(RawClient& c, std::chrono::milliseconds limit) {
    bool closed = false;
    // Both halves are needed: an empty result alone could also mean that the wait ran out with the
    // connection still open. read_all stands on the left because it sets the flag.
    return c.read_all(limit, &closed).empty() && closed;
}

TEST(RemoteServer, ConnectionCapsPerAddressAndInAll) {
    Remote r = start_server();
    const auto p = r.port();
    std::vector<std::unique_ptr<RawClient>> held;
    const auto hold = [&](const char* from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            held.push_back(std::make_unique<RawClient>(p, from));
            std::this_thread::sleep_for(20ms);  // accepted in this order
        }
    };
    hold("127.0.0.2", MAX_PER_ADDRESS);
    std::this_thread::sleep_for(200ms);
    // One more than the address may hold: the newcomer is closed and the older connections stay.
    RawClient fifth(p, "127.0.0.2");
    EXPECT_TRUE(closed_unanswered(fifth, 2s));
    EXPECT_EQ(status_of(RawClient::exchange(p, "GET / HTTP/1.1\r\n\r\n", "127.0.0.9")), "200 OK");

    // All places taken: the oldest idle connection of the address holding the most makes room.
    hold("127.0.0.3", MAX_PER_ADDRESS);
    hold("127.0.0.4", MAX_PER_ADDRESS);
    // Leaves one place free, which the idle connection takes next. The number must not itself
    // exceed MAX_PER_ADDRESS, or some of these would be turned away and the server would not be
    // full.
    hold("127.0.0.5", MAX_CONNECTIONS - 3 * MAX_PER_ADDRESS - 1);
    RawClient idle(p, "127.0.0.6");
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(held.size() + 1, MAX_CONNECTIONS);
    RawClient phone(p, "127.0.0.9");
    phone.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(status_of(phone.read_all(3s)), "200 OK");
    EXPECT_TRUE(closed_unanswered(*held[0], 2s)) << "the oldest of 127.0.0.2";
    // Full again once the phone's connection has ended; the next newcomer takes the place of the oldest of
    // 127.0.0.3, which holds the most with 127.0.0.4 and came first.
    std::this_thread::sleep_for(500ms);
    // One held connection was closed to make room and the phone's has ended, so one place is free.
    // This connection takes it, and the next newcomer again finds the server full.
    RawClient filler(p, "127.0.0.7");
    std::this_thread::sleep_for(200ms);
    RawClient next(p, "127.0.0.9");
    next.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(status_of(next.read_all(3s)), "200 OK");
    EXPECT_TRUE(closed_unanswered(*held[MAX_PER_ADDRESS], 2s)) << "the oldest of 127.0.0.3";
    // The others stay open and are answered when their request comes.
    idle.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(status_of(idle.read_all(3s)), "200 OK");
    held[1]->send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(status_of(held[1]->read_all(3s)), "200 OK");
}

TEST(RemoteServer, ResetMidAnswerLeavesTheServerServing) {
    Remote r = start_server();
    // An answer of 4 MB is unlikely to fit into the socket buffers, so the server is probably
    // still sending when the client goes away.
    r.set_state(std::string(4'000'000, 'x'));
    for (int i = 0; i < 3; ++i) {
        RawClient c(r.port());
        c.send("GET /api/state?pin=1234 HTTP/1.1\r\n\r\n");
        std::this_thread::sleep_for(50ms);
        c.reset();
    }
    r.set_state("{}");
    EXPECT_EQ(body_of(get(r.port(), "/api/state?pin=1234")), "{}");
}

TEST(RemoteServer, DroppingClosesOpenConnectionsAtOnce) {
    // Held by pointer so that the destructor runs at a chosen moment and can be timed.
    auto r = std::make_unique<Remote>(start_server());
    const auto p = r->port();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 5; ++i) idle.push_back(std::make_unique<RawClient>(p));
    std::this_thread::sleep_for(200ms);
    const auto t0 = Steady::now();
    r.reset();
    const double took = std::chrono::duration<double>(Steady::now() - t0).count();
    // Far below the five seconds a silent client is granted, so shutting down can't have waited
    // for the idle connections to run out.
    EXPECT_LT(took, 0.3);
    for (auto& c : idle) {
        bool closed = false;
        c->read_all(1s, &closed);
        EXPECT_TRUE(closed);
    }
}

TEST(RemoteServer, RestartsOnTheSamePortRightAfterServing) {
    Remote r = start_server();
    const auto p = r.port();
    EXPECT_EQ(status_of(get(p, "/")), "200 OK");
    // The new server is started before the assignment replaces the old one, so the two can't share
    // a port and p is free afterwards.
    r = start_server();  // the old one is dropped first in a real restart
    { Remote gone = std::move(r); }
    // The connection just served may still linger in the system in TIME_WAIT; binding the same
    // port must work despite it.
    auto again = Remote::start(p, "1234");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(status_of(get(p, "/")), "200 OK");
}

TEST(RemoteServer, LocalAddressIsNeverLoopback) {
    const auto ip = local_ip();
    // A machine without a network may have no address to give, and the test then passes without
    // checking anything.
    if (ip) {
        // rfind with position 0 only tries the very start of the string, so 0 would mean that the
        // address begins with "127.".
        EXPECT_NE(ip->rfind("127.", 0), 0u);
        EXPECT_NE(*ip, "0.0.0.0");
    }
}

}  // namespace
}  // namespace kyb_wom::remote
