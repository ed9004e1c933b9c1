#pragma once
// UDP datagram sockets over IPv4 (and IPv6 for literal addresses): bind, timed or non-blocking receive, send to
// host:port, multicast.
// Shared by the network receivers and clients (VBAN audio, the UDP link, PSK Reporter, the time check).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::platform {

using Ipv6Address = std::array<std::uint8_t, 16>;  // in network order

// An IPv4 address (host order) and port, or an IPv6 address when `ip6` is set (then `ip` is unused).
struct UdpEndpoint {
    UdpEndpoint() = default;
    UdpEndpoint(std::uint32_t ipv4, std::uint16_t port_) : ip(ipv4), port(port_) {}

    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    std::optional<Ipv6Address> ip6;
    std::uint32_t scope_id = 0;  // the interface of a link-local IPv6 address

    std::string text() const;          // "a.b.c.d:port" or "[v6]:port"
    std::string address_text() const;  // the address alone: "a.b.c.d" or "v6"
    bool operator==(const UdpEndpoint&) const = default;
};

// A dotted IPv4 address in host order; none for any other text (names included).
std::optional<std::uint32_t> parse_ipv4_address(std::string_view text);
// Whether the text is meant as an IPv6 literal (it holds a colon; square brackets allowed around it).
bool looks_like_ipv6(std::string_view text);
// An IPv6 literal ("::1", "[fe80::1%eth0]") and port; the system's error text for a malformed one.
util::Result<UdpEndpoint> ipv6_endpoint(std::string_view text, std::uint16_t port);
// The IPv4 addresses of this machine's interfaces (loopback included); empty when they cannot be listed.
std::vector<std::uint32_t> local_ipv4_addresses();
// The same for IPv6 (::1 included).
std::vector<Ipv6Address> local_ipv6_addresses();
// The index of the loopback interface when it can carry IPv6 multicast; none otherwise (Linux's loopback
// interface normally cannot).
std::optional<std::uint32_t> ipv6_multicast_loopback();

// Resolves a host name or dotted address (first IPv4 answer). Blocks while the name is looked up.
util::Result<UdpEndpoint> resolve_udp(std::string_view host, std::uint16_t port);

// Every IPv4 address of a host name, in the resolver's order (IPv6 answers are left out, so a name with
// only IPv6 addresses gives an empty list); the resolver's own error text when the name cannot be resolved.
util::Result<std::vector<UdpEndpoint>> resolve_udp_all(std::string_view host, std::uint16_t port);

// One datagram taken from the socket.
struct UdpReceived {
    std::size_t size = 0;    // bytes stored in the caller's buffer
    bool truncated = false;  // the datagram was longer than the buffer; its tail is lost
    UdpEndpoint from;
};

class UdpSocket {
public:
    UdpSocket() = default;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    ~UdpSocket();

    // A socket bound to `address` ("0.0.0.0" for all interfaces, "::" for all of IPv6) and `port` (0: any
    // free port). An IPv6 socket sends only to IPv6 endpoints.
    // `reuse` lets several programs share the port (needed to listen to a multicast group beside others).
    static util::Result<UdpSocket> bind(std::string_view address, std::uint16_t port, bool reuse = false);
    // A socket for sending only: bound to any free port of all interfaces.
    static util::Result<UdpSocket> open();

    bool valid() const;
    std::uint16_t local_port() const;

    // Receive waits at most `timeout`; zero means wait without limit.
    util::Status set_recv_timeout(std::chrono::milliseconds timeout);
    util::Status set_nonblocking(bool on);
    util::Status set_broadcast(bool on);
    // Asks for a receive queue of `bytes`; the system may grant less (Linux: at most net.core.rmem_max).
    util::Status set_receive_buffer(int bytes);
    // Joins `group` on the interface with address `interface_ip` ("0.0.0.0": the system's choice).
    util::Status join_multicast(std::string_view group, std::string_view interface_ip = "0.0.0.0");
    // Sends multicast datagrams out of the interface with address `interface_ip` (an IPv4 socket).
    util::Status set_multicast_interface(std::string_view interface_ip);
    // The same by interface index (an IPv6 socket).
    util::Status set_multicast_interface(std::uint32_t interface_index);
    // The time-to-live of multicast datagrams (IPv6: their hop limit).
    util::Status set_multicast_ttl(int ttl);
    // Whether this machine's own members of the group get the datagrams too.
    util::Status set_multicast_loopback(bool on);

    // One datagram, or none when the time-out passed or nothing is waiting on a non-blocking socket.
    util::Result<std::optional<UdpReceived>> receive(std::span<std::byte> buffer);
    util::Result<std::size_t> send_to(const UdpEndpoint& to, std::span<const std::byte> data);
    // Resolves `host` on every call; keep an endpoint from resolve_udp for repeated sends.
    util::Result<std::size_t> send_to(std::string_view host, std::uint16_t port, std::span<const std::byte> data);

private:
    explicit UdpSocket(std::intptr_t handle) : handle_(handle) {}
    void close();

    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

}  // namespace kyb_wom::platform
