#pragma once
// The clock check: how far this PC's clock is from the time servers' (SNTP over UDP), and the
// resynchronisation of the system clock. Both block and run on threads of their own.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::ntp {

// The best answer of a check.
struct Measure {
    std::string server;   // host name of the server that gave it
    double offset = 0.0;  // s, server time minus PC time: positive when the PC clock is behind
    double delay = 0.0;   // s, round trip, never negative
};

struct Server {
    std::string host;
    std::uint16_t port = 123;
};

// A public NTP pool first, then two large providers.
inline const std::array<Server, 3> PUBLIC_SERVERS = {
    {{"pool.ntp.org", 123}, {"time.google.com", 123}, {"time.cloudflare.com", 123}}};

// A server list written "host:port,host:port" (port 123 when left out); the empty text is no server. A build
// for the tests lets them point the program's check at their own servers (or none) with it, through
// KYB_NTP_SERVERS.
std::vector<Server> servers_from_text(std::string_view text);

// Asks the servers in order (the first two IPv4 addresses of each, 1.5 s per address) and keeps the answer
// with the lowest delay, stopping after a server once an answer below 0.15 s is in hand. The system clock
// is read uncorrected (platform::system_time).
util::Result<Measure> measure(std::span<const Server> servers);

// ---- the SNTP packet ----

inline constexpr std::size_t PACKET = 48;
inline constexpr double NTP_TO_UNIX = 2208988800.0;

// The 64-bit timestamp of a Unix time, seconds counted modulo 2^32 (so times after 2036 wrap as the
// protocol wants).
std::uint64_t to_ntp(double unix_seconds);
// The Unix time of a timestamp in the 136-year era nearest to `near` (Unix seconds).
double from_ntp(std::uint64_t stamp, double near);
// The client request for the time `t1`.
std::array<std::uint8_t, PACKET> request(double t1);

// One answer checked against the request's transmit timestamp; Ignore: not an answer to it.
struct Reading {
    enum Kind { Good, Ignore, Bad } kind = Bad;
    std::string error;  // for Bad
    double t2 = 0.0;    // server receive time
    double t3 = 0.0;    // server transmit time
};
Reading read_answer(std::span<const std::uint8_t> answer, std::uint64_t sent, double t1);

// ---- the system clock ----

// Has the system clock set again from the time servers (asks for administrator rights). Success, or why not.
util::Status sync_windows_clock();

}  // namespace kyb_wom::ntp
