// The server against a hostile host of the home network: PIN guessing from many addresses, and crowds of
// slow connections. Loopback addresses 127.0.0.2 and up stand in for the other hosts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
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
using Steady = std::chrono::steady_clock;

constexpr const char* PIN = "583920";

// 127.0.0.2 for 0, 127.0.0.3 for 1, …
std::string host(int n) {
    const int a = n + 2;
    return "127.0." + std::to_string(a / 256) + "." + std::to_string(a % 256);
}

std::string state_from(std::uint16_t port, const std::string& from, std::string_view pin) {
    return body_of(RawClient::exchange(port, "GET /api/state?pin=" + std::string(pin) + " HTTP/1.1\r\nHost: x\r\n\r\n",
                                       from.c_str()));
}

// A guess that is never the PIN and never repeats.
std::string guess(int n) {
    std::string g = std::to_string(100000 + n);
    return g == PIN ? "999999" : g;
}

TEST(HostileNetwork, GuessingFromManyAddressesGetsNoMoreThanTheBudget) {
    platform::ScopedTestClock clock(1'000'000.0);
    Remote r = Remote::start(0, PIN).value();
    const auto p = r.port();
    ASSERT_EQ(state_from(p, "127.0.0.1", PIN), "{}");  // the phone, before the attack
    constexpr int ADDRESSES = 300;
    constexpr int ROUNDS = 5;
    constexpr double STEP = 12.0;  // s of the station's clock between rounds
    int compared = 0;
    int phone_answered = 0;
    int phone_asked = 0;
    int n = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int a = 0; a < ADDRESSES; ++a) {
            const std::string answer = state_from(p, host(a), guess(n++));
            ASSERT_NE(answer, "{}");
            compared += answer == "pin" ? 1 : 0;
            if (a % 50 == 0) {
                ++phone_asked;
                phone_answered += state_from(p, "127.0.0.1", PIN) == "{}" ? 1 : 0;
            }
        }
        clock.advance(STEP);
    }
    const double seconds = ROUNDS * STEP;
    RecordProperty("guesses", n);
    RecordProperty("compared", compared);
    EXPECT_LE(compared, WRONG_PIN_BURST + seconds * WRONG_PINS_PER_SECOND);
    // At that pace a random 6-digit PIN (half of its million values tried on average) holds for days.
    const double days_to_find = 500'000.0 / (compared / seconds) / 86'400.0;
    EXPECT_GE(days_to_find, 1.0) << compared << " of " << n << " guesses compared in " << seconds << " s";
    EXPECT_EQ(phone_answered, phone_asked);
    // A phone that comes with the right PIN once the attack is over is served.
    clock.advance(WRONG_PIN_BURST / WRONG_PINS_PER_SECOND);
    EXPECT_EQ(state_from(p, host(ADDRESSES + 1), PIN), "{}");
}

TEST(HostileNetwork, StrikesOutliveAddressesTakingTurns) {
    platform::ScopedTestClock clock(1'000'000.0);
    Remote r = Remote::start(0, PIN).value();
    const auto p = r.port();
    int n = 0;
    for (int i = 0; i + 1 < LOCK_AFTER; ++i) EXPECT_EQ(state_from(p, host(0), guess(n++)), "pin");
    // More addresses than the table of strikes holds, each guessing once, slowly enough for the budget.
    for (int a = 1; a <= 300; ++a) {
        clock.advance(1.0 / WRONG_PINS_PER_SECOND);
        EXPECT_EQ(state_from(p, host(a), guess(n++)), "pin") << a;
    }
    EXPECT_EQ(state_from(p, host(0), guess(n++)), "bloccato");
}

// Sockets of other hosts that open connections and send a request a header line at a time, forever: a
// connection the server closes is opened again 100 ms later.
class SlowCrowd {
public:
    SlowCrowd(std::uint16_t port, int addresses, int connections) : port_(port) {
        for (int i = 0; i < connections; ++i) socks_.push_back({-1, host(i % addresses), {}, {}});
        for (auto& s : socks_) open(s);
        thread_ = std::thread([this] { run(); });
    }
    ~SlowCrowd() {
        stop_ = true;
        thread_.join();
        for (auto& s : socks_) ::close(s.fd);
    }
    std::uint64_t reopened() const { return reopened_.load(); }

private:
    struct Sock {
        int fd;
        std::string from;
        Steady::time_point next_line;
        std::optional<Steady::time_point> closed_at;
    };
    void open(Sock& s) {
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        s.closed_at.reset();
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, s.from.c_str(), &local.sin_addr);
        ::bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        s.next_line = Steady::now() + 50ms;
    }
    void run() {
        const std::string first = "GET /api/state?pin=000000 HTTP/1.1\r\n";
        std::vector<pollfd> fds(socks_.size());
        while (!stop_) {
            for (std::size_t i = 0; i < socks_.size(); ++i) {
                fds[i] = {socks_[i].closed_at ? -1 : socks_[i].fd, POLLIN, 0};
            }
            ::poll(fds.data(), fds.size(), 20);
            const auto now = Steady::now();
            for (std::size_t i = 0; i < socks_.size(); ++i) {
                Sock& s = socks_[i];
                if (s.closed_at) {
                    if (now - *s.closed_at < 100ms) continue;
                    open(s);
                    ++reopened_;
                    continue;
                }
                char buf[512];
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && ::recv(s.fd, buf, sizeof buf, 0) <= 0) {
                    s.closed_at = now;
                    continue;
                }
                if (now < s.next_line) continue;
                ::send(s.fd, first.data(), first.size(), MSG_NOSIGNAL);  // later ones read as headers
                s.next_line = now + 1s;
            }
        }
    }
    std::uint16_t port_;
    std::vector<Sock> socks_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> reopened_{0};
    std::thread thread_;
};

void allow_open_files(rlim_t wanted) {
    rlimit l{};
    ::getrlimit(RLIMIT_NOFILE, &l);
    if (l.rlim_cur < wanted) {
        l.rlim_cur = std::min(wanted, l.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
}

TEST(HostileNetwork, ThePhoneIsAnsweredBesideAThousandSlowConnections) {
    allow_open_files(2'500);
    struct Case {
        const char* name;
        int addresses;
    };
    for (const Case c : {Case{"one other host", 1}, Case{"eight other hosts", 8}}) {
        Remote r = Remote::start(0, PIN).value();
        r.set_state("{\"ok\":1}");
        SlowCrowd crowd(r.port(), c.addresses, 1'000);
        std::this_thread::sleep_for(1s);
        int answered = 0;
        for (int i = 0; i < 20; ++i) {
            const auto t0 = Steady::now();
            const std::string got = body_of(RawClient::exchange(
                r.port(), std::string("GET /api/state?pin=") + PIN + " HTTP/1.1\r\n\r\n", "127.0.0.1", 1s));
            if (got == "{\"ok\":1}" && Steady::now() - t0 < 1500ms) ++answered;
            std::this_thread::sleep_until(t0 + 250ms);
        }
        EXPECT_GE(answered, 19) << c.name << "; the crowd opened " << crowd.reopened() << " connections again";
        RecordProperty(std::string("answered of 20, ") + c.name, answered);
    }
}

}  // namespace
}  // namespace kyb_wom::remote
