// SNTP: one request per address, answers checked field by field, the best one kept.

#include "ntp/ntp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "platform/clock.hpp"
#include "platform/udp_socket.hpp"

namespace kyb_wom::ntp {

namespace {

// 2^32, used in two roles: the seconds after which the upper half of a timestamp wraps, and the
// scale of the fraction in its lower half.
constexpr double ERA = 4294967296.0;
constexpr double ADDRESS_TIMEOUT = 1.5;
constexpr double GOOD_ENOUGH_DELAY = 0.15;
constexpr std::size_t ADDRESSES_PER_SERVER = 2;

// Reads eight bytes, most significant first. There is no bounds check, so the caller must know
// that at + 8 lies within b.
std::uint64_t be64(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | b[at + i];
    return v;
}

// One address asked once: a reading with T1 and T4, or the failure text.
struct Asked {
    std::optional<std::string> error;
    double offset = 0.0;
    double delay = 0.0;
};

// Sends one request and waits until an answer to it is judged or the time runs out. Foreign
// datagrams are skipped without a new request; an answer that echoes the stamp but fails a check
// ends the wait with its error.
Asked ask(const platform::UdpEndpoint& to) {
    using Clock = std::chrono::steady_clock;
    auto sock = platform::UdpSocket::open();
    if (!sock) return {sock.error()};
    const auto deadline = Clock::now() + std::chrono::duration<double>(ADDRESS_TIMEOUT);
    const double t1 = platform::system_time();
    const auto req = request(t1);
    // Taken back from the packet and not from t1, so the echo is compared bit for bit with what
    // was sent, after the rounding done by to_ntp.
    const std::uint64_t sent = be64(req, 40);
    if (auto s = sock->send_to(to, std::as_bytes(std::span(req))); !s) return {s.error()};
    std::array<std::uint8_t, 128> buf{};
    while (true) {
        // One deadline for the address, however many foreign datagrams arrive meanwhile.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions of a millisecond, so a remainder below 1 ms also ends the wait
        // and a zero timeout is never set on the socket.
        if (left.count() <= 0) return {"nessuna risposta"};
        if (auto s = sock->set_recv_timeout(left); !s) return {s.error()};
        auto got = sock->receive(std::as_writable_bytes(std::span(buf)));
        if (!got || !*got) return {"nessuna risposta"};
        // Read before the answer is parsed, so that the checks do not add to the measured delay.
        const double t4 = platform::system_time();
        if ((*got)->from.ip != to.ip) continue;
        const Reading r = read_answer(std::span(buf.data(), (*got)->size), sent, t1);
        if (r.kind == Reading::Ignore) continue;
        if (r.kind == Reading::Bad) return {r.error};
        // Averaging both directions cancels the travel time if it is equal each way. With t1 =
        // 100, t2 = 110.02, t3 = 110.03 and t4 = 100.05 the offset is (10.02 + 9.98) / 2 = 10 s,
        // and the delay is 0.05 - 0.01 = 0.04 s.
        const double offset = ((r.t2 - t1) + (r.t3 - t4)) / 2.0;
        // A clock stepped during the exchange or coarse server stamps could make the difference
        // negative, hence the floor at 0.
        const double delay = std::max(0.0, (t4 - t1) - (r.t3 - r.t2));
        return {std::nullopt, offset, delay};
    }
}

}  // namespace

std::uint64_t to_ntp(double unix_seconds) {
    const double t = unix_seconds + NTP_TO_UNIX;
    const double whole = std::floor(t);
    double frac = (t - whole) * ERA;
    // Keeps the fraction within 32 bits, so it cannot spill into the seconds half.
    frac = std::clamp(frac, 0.0, ERA - 1.0);
    // Removes whole eras: 4294967301 s since 1900 becomes 5, which fits the 32-bit field.
    const double wrapped = whole - std::floor(whole / ERA) * ERA;
    return (static_cast<std::uint64_t>(wrapped) << 32) | static_cast<std::uint64_t>(frac);
}

double from_ntp(std::uint64_t stamp, double near) {
    const double seconds = static_cast<double>(stamp >> 32) + static_cast<double>(stamp & 0xffffffffu) / ERA;
    // Picks the era that puts the result closest to near. For a stamp of 5 s and near =
    // 2085978500, (4294967300 - 5) / ERA rounds to 1, and the result is 2085978501. The PC clock
    // may therefore be wrong by up to about 68 years before the wrong era is chosen.
    const double era = std::round((near + NTP_TO_UNIX - seconds) / ERA);
    return seconds + era * ERA - NTP_TO_UNIX;
}

std::array<std::uint8_t, PACKET> request(double t1) {
    std::array<std::uint8_t, PACKET> p{};
    p[0] = 0x1B;  // leap 0, version 3, client
    const std::uint64_t stamp = to_ntp(t1);
    // Puts the transmit time in bytes 40 to 47, high byte first; a server copies it to bytes 24 to
    // 31 of its answer.
    for (std::size_t i = 0; i < 8; ++i) p[40 + i] = static_cast<std::uint8_t>(stamp >> (56 - 8 * i));
    return p;
}

Reading read_answer(std::span<const std::uint8_t> a, std::uint64_t sent, double t1) {
    Reading r;
    // The originate field must echo our transmit time: anything else answers somebody else's request.
    if (a.size() >= 32 && be64(a, 24) != sent) return {Reading::Ignore, {}};
    // Reached by an answer that echoes the stamp but is cut off, and by one under 32 bytes, whose
    // echo cannot be read at all.
    if (a.size() < PACKET) return {Reading::Bad, "risposta troppo corta"};
    const int leap = a[0] >> 6;
    const int mode = a[0] & 7;
    if (mode != 4) return {Reading::Bad, "risposta non valida"};
    // Leap 3 is the server's own mark for an unsynchronised clock, and only strata 1 to 15 denote
    // a usable source.
    if (leap == 3 || a[1] < 1 || a[1] > 15) return {Reading::Bad, "server non sincronizzato"};
    const std::uint64_t transmit = be64(a, 40);
    if (transmit == 0) return {Reading::Bad, "ora del server mancante"};
    r.t2 = from_ntp(be64(a, 32), t1);
    r.t3 = from_ntp(transmit, t1);
    if (r.t3 <= 0.0) return {Reading::Bad, "ora del server mancante"};
    r.kind = Reading::Good;
    return r;
}

std::vector<Server> servers_from_text(std::string_view text) {
    std::vector<Server> out;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty()) continue;
        const std::size_t colon = item.rfind(':');
        Server s{std::string(item), 123};
        // Only a single colon separates a port. An item with several, such as a bare IPv6 address,
        // stays whole as the host with port 123. Empty items are dropped, so "a:124,,b" gives a on
        // 124 and b on 123.
        if (colon != std::string_view::npos && item.find(':') == colon) {
            s.host = std::string(item.substr(0, colon));
            s.port = static_cast<std::uint16_t>(std::strtoul(std::string(item.substr(colon + 1)).c_str(), nullptr, 10));
        }
        out.push_back(std::move(s));
    }
    return out;
}

util::Result<Measure> measure(std::span<const Server> servers) {
    // Holds the latest failure and is returned only if no address gave a reading; one good answer
    // hides all the errors.
    std::string error = "nessun server raggiungibile";
    std::optional<Measure> best;
    for (const Server& server : servers) {
        auto found = platform::resolve_udp_all(server.host, server.port);
        if (!found) {
            error = fmt::format("{}: {}", server.host, found.error());
            continue;
        }
        for (std::size_t i = 0; i < found->size() && i < ADDRESSES_PER_SERVER; ++i) {
            const Asked got = ask((*found)[i]);
            if (got.error) {
                error = fmt::format("{}: {}", server.host, *got.error);
                continue;
            }
            // The strict comparison keeps the earlier reading when two delays are equal.
            if (!best || got.delay < best->delay) best = Measure{server.host, got.offset, got.delay};
        }
        // Tested after the inner loop, so a quick first address does not keep the second address
        // of the same server from being asked.
        if (best && best->delay < GOOD_ENOUGH_DELAY) break;
    }
    if (best) return *best;
    return util::Err{error};
}

}  // namespace kyb_wom::ntp
