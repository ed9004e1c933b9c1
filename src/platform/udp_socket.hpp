#pragma once
// UDP datagram sockets over IPv4: bind, timed or non-blocking receive, send to host:port, multicast.
// Shared by the network receivers and clients (VBAN audio, the UDP link, PSK Reporter, the time check).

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

// An IPv4 address and port, in host order.
struct UdpEndpoint {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;

    std::string text() const;  // "a.b.c.d:port"
    bool operator==(const UdpEndpoint&) const = default;
};

// A dotted IPv4 address in host order; none for any other text (names included).
std::optional<std::uint32_t> parse_ipv4_address(std::string_view text);
// The IPv4 addresses of this machine's interfaces (loopback included); empty when they cannot be listed.
std::vector<std::uint32_t> local_ipv4_addresses();

// Resolves a host name or dotted address (first IPv4 answer). Blocks while the name is looked up.
util::Result<UdpEndpoint> resolve_udp(std::string_view host, std::uint16_t port);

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

    // A socket bound to `address` ("0.0.0.0" for all interfaces) and `port` (0: any free port).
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
    // Joins `group` on the interface with address `interface_ip` ("0.0.0.0": the system's choice).
    util::Status join_multicast(std::string_view group, std::string_view interface_ip = "0.0.0.0");
    // Sends multicast datagrams out of the interface with address `interface_ip`.
    util::Status set_multicast_interface(std::string_view interface_ip);
    util::Status set_multicast_ttl(int ttl);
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
