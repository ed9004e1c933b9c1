// UDP sockets: everything that reads the same on every system; udp_socket_posix.cpp and udp_socket_win.cpp
// hold the rest.

#include "platform/udp_socket.hpp"

#include <algorithm>
#include <utility>

#include "platform/udp_socket_os.hpp"

namespace kyb_wom::platform {

namespace {

// The portable half of UdpSocket turns address text into UdpEndpoint values, converts those to and
// from the system's socket address structures, and owns the socket handle. Text goes through
// parse_ipv4, ipv6_endpoint or the resolver; to_sockaddr and detail::endpoint_of are the two
// places where an endpoint crosses into and out of the system's layout. A socket is created in
// bind, which open also uses, and is closed by close, reached from the destructor and from move
// assignment. IPv4 addresses are held in host order inside the program and swapped only at the
// system calls, while IPv6 bytes stay in network order throughout.
util::Err bad_address(std::string_view text) { return util::Err{"indirizzo IPv4 non valido: " + std::string(text)}; }

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    if (!detail::sockets_ready()) return std::nullopt;
    // A string_view need not end in a null character, which inet_pton requires, hence the copy.
    const std::string s(text);
    in_addr addr{};
    if (inet_pton(AF_INET, s.c_str(), &addr) != 1) return std::nullopt;
    return ntohl(addr.s_addr);
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4_address(std::string_view text) { return parse_ipv4(text); }

namespace {

// A socket address of either family and its length.
struct SockAddr {
    // Large enough and suitably aligned for either family; zeroed, so fields that to_sockaddr does
    // not set stay zero.
    sockaddr_storage storage{};
    // The length of the structure actually filled in, not of the whole storage; bind and sendto
    // are given this value.
    detail::SockLen size = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Fills the structure of the endpoint's own family; `ip6` alone decides which. An IPv4 endpoint is
// not mapped into IPv6 form for an IPv6 socket.
SockAddr to_sockaddr(const UdpEndpoint& endpoint) {
    SockAddr out;
    if (endpoint.ip6) {
        auto* addr = reinterpret_cast<sockaddr_in6*>(&out.storage);
        addr->sin6_family = AF_INET6;
        // The 16 bytes are already in network order, so they are copied unswapped, unlike the port
        // and the IPv4 address.
        std::copy(endpoint.ip6->begin(), endpoint.ip6->end(), reinterpret_cast<std::uint8_t*>(&addr->sin6_addr));
        addr->sin6_port = htons(endpoint.port);
        addr->sin6_scope_id = endpoint.scope_id;
        out.size = sizeof(sockaddr_in6);
    } else {
        auto* addr = reinterpret_cast<sockaddr_in*>(&out.storage);
        addr->sin_family = AF_INET;
        addr->sin_addr.s_addr = htonl(endpoint.ip);
        addr->sin_port = htons(endpoint.port);
        out.size = sizeof(sockaddr_in);
    }
    return out;
}

// "[::1]" becomes "::1"; text without both brackets is returned unchanged. The size test comes
// first because front() and back() are undefined on an empty view. The result points into the
// caller's text.
std::string_view without_brackets(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return text.substr(1, text.size() - 2);
    return text;
}

// UdpSocket keeps its handle as std::intptr_t so that the public header needs no system headers;
// this turns it back into the system's own type.
auto sock_of(std::intptr_t handle) {
#if defined(_WIN32)
    return static_cast<SOCKET>(handle);
#else
    return static_cast<int>(handle);
#endif
}

// The option's length is taken from T, so the caller must pass exactly the type the system expects
// for that option. The cast to const char* is what Winsock's prototype asks for; POSIX accepts it
// as well.
template <typename T>
util::Status set_option(std::intptr_t handle, int level, int name, const T& value) {
    if (setsockopt(sock_of(handle), level, name, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
        return detail::last_error();
    }
    return util::ok_status();
}

}  // namespace

namespace detail {

UdpEndpoint endpoint_of(const sockaddr_storage& from) {
    UdpEndpoint out;
    if (from.ss_family == AF_INET6) {
        const auto* addr = reinterpret_cast<const sockaddr_in6*>(&from);
        Ipv6Address bytes{};
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&addr->sin6_addr);
        std::copy(raw, raw + bytes.size(), bytes.begin());
        out.ip6 = bytes;
        out.port = ntohs(addr->sin6_port);
        out.scope_id = addr->sin6_scope_id;
    } else {
        const auto* addr = reinterpret_cast<const sockaddr_in*>(&from);
        out.ip = ntohl(addr->sin_addr.s_addr);
        out.port = ntohs(addr->sin_port);
    }
    return out;
}

}  // namespace detail

// For IPv4 the bytes are taken from the top down: 0xC0A8010A gives 192, 168, 1 and 10. An IPv6
// address that cannot be formatted gives "?"; the scope id does not appear in the text.
std::string UdpEndpoint::address_text() const {
    if (ip6) {
        char buf[INET6_ADDRSTRLEN] = {};
        if (!detail::sockets_ready() || inet_ntop(AF_INET6, ip6->data(), buf, sizeof buf) == nullptr) return "?";
        return buf;
    }
    return std::to_string((ip >> 24) & 0xff) + "." + std::to_string((ip >> 16) & 0xff) + "." +
           std::to_string((ip >> 8) & 0xff) + "." + std::to_string(ip & 0xff);
}

std::string UdpEndpoint::text() const {
    const std::string address = address_text();
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    return (ip6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

bool looks_like_ipv6(std::string_view text) { return text.find(':') != std::string_view::npos; }

// Uses getaddrinfo rather than inet_pton because it also understands a zone such as "%eth0" and
// turns it into the scope id.
util::Result<UdpEndpoint> ipv6_endpoint(std::string_view text, std::uint16_t port) {
    if (!detail::sockets_ready()) return util::Err{"rete non disponibile"};
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;  // a literal only: never a name look-up
    addrinfo* found = nullptr;
    const std::string literal(without_brackets(text));
    const int rc = getaddrinfo(literal.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) return util::Err{detail::lookup_error(rc)};
    sockaddr_storage storage{};
    // Copied out before freeaddrinfo releases the list. The AF_INET6 hint guarantees that the
    // answer is a sockaddr_in6, so reading that many bytes stays within it.
    std::copy_n(reinterpret_cast<const std::byte*>(found->ai_addr), sizeof(sockaddr_in6),
                reinterpret_cast<std::byte*>(&storage));
    freeaddrinfo(found);
    UdpEndpoint out = detail::endpoint_of(storage);
    // No service was given to getaddrinfo, so the port in the answer is not the caller's and is
    // set here.
    out.port = port;
    return out;
}

namespace {
// The resolver's answer for a host name. An empty name is no host: Windows' resolver would answer it with this
// computer's own addresses, where POSIX refuses it.
int looked_up(const std::string& name, const addrinfo& hints, addrinfo** found) {
    // Returning before the call leaves *found null, so the callers have no list to free.
    if (name.empty()) return EAI_NONAME;
    return getaddrinfo(name.c_str(), nullptr, &hints, found);
}
}  // namespace

util::Result<UdpEndpoint> resolve_udp(std::string_view host, std::uint16_t port) {
    // A dotted address returns here without asking the resolver, so it cannot block.
    if (auto ip = parse_ipv4(host)) return UdpEndpoint{*ip, port};
    if (!detail::sockets_ready()) return util::Err{"rete non disponibile"};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string name(host);
    const int rc = looked_up(name, hints, &found);
    if (rc != 0 || found == nullptr) {
        return util::Err{"indirizzo \"" + name + "\" non trovato: " + detail::lookup_error(rc)};
    }
    // The AF_INET hint makes every entry a sockaddr_in; only the first is used, and it is read
    // before the list is freed.
    const std::uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return UdpEndpoint{ip, port};
}

util::Result<std::vector<UdpEndpoint>> resolve_udp_all(std::string_view host, std::uint16_t port) {
    if (!detail::sockets_ready()) return util::Err{"rete non disponibile"};
    addrinfo hints{};
    // Asking for both families lets a name with only IPv6 addresses succeed with an empty list;
    // with AF_INET it would be reported as a failed look-up.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = looked_up(std::string(host), hints, &found);
    if (rc != 0) return util::Err{detail::lookup_error(rc)};
    std::vector<UdpEndpoint> out;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        const std::uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        const UdpEndpoint e{ip, port};
        // Keeps the first of equal addresses and the resolver's order: answers A, B, A give A, B.
        if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    }
    freeaddrinfo(found);
    return out;
}

// The source is left with kNone, so its destructor closes nothing and the handle has a single
// owner.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Without this test, assigning a socket to itself would close it and leave it empty.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::close() {
    if (handle_ != kNone) detail::close_socket(handle_);
    // Resetting the handle makes a second call harmless; closing the same number twice could hit a
    // socket opened in between.
    handle_ = kNone;
}

bool UdpSocket::valid() const { return handle_ != kNone; }

// IPv4 is tried first; only text with a colon is then tried as IPv6, and names are refused, not
// looked up. The family of the address decides the family of the socket.
util::Result<UdpSocket> UdpSocket::bind(std::string_view address, std::uint16_t port, bool reuse) {
    UdpEndpoint local;
    if (const auto ip = parse_ipv4(address)) {
        local = {*ip, port};
    } else if (looks_like_ipv6(address)) {
        auto v6 = ipv6_endpoint(address, port);
        if (!v6) return util::Err{"indirizzo IPv6 non valido: " + std::string(address)};
        local = *v6;
    } else {
        return bad_address(address);
    }
    auto handle = detail::new_udp_socket(local.ip6 ? AF_INET6 : AF_INET);
    if (!handle) return util::Err{handle.error()};
    // From here `sock` owns the handle, so each early return below closes it.
    UdpSocket sock(*handle);
    if (reuse) {
        // Must come before ::bind, since the option affects whether the bind to a shared port is
        // allowed.
        if (auto st = set_option(sock.handle_, SOL_SOCKET, SO_REUSEADDR, 1); !st) return util::Err{st.error()};
    }
    const SockAddr addr = to_sockaddr(local);
    // The error is read while building the return value, before `sock` is destroyed, so closing
    // the socket cannot overwrite it.
    if (::bind(sock_of(sock.handle_), addr.get(), addr.size) != 0) return detail::last_error();
    return sock;
}

util::Result<UdpSocket> UdpSocket::open() { return bind("0.0.0.0", 0); }

// After binding to port 0 this tells which port the system chose. Zero means there is no socket or
// the query failed.
std::uint16_t UdpSocket::local_port() const {
    sockaddr_storage addr{};
    detail::SockLen size = sizeof addr;
    if (!valid() || getsockname(sock_of(handle_), reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
    return detail::endpoint_of(addr).port;
}

// Systems refuse a send to a broadcast address until this option is on.
util::Status UdpSocket::set_broadcast(bool on) { return set_option(handle_, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

util::Status UdpSocket::set_receive_buffer(int bytes) { return set_option(handle_, SOL_SOCKET, SO_RCVBUF, bytes); }

// Both addresses must be dotted IPv4; a malformed one is reported before the socket is touched.
// The membership ends when the socket is closed.
util::Status UdpSocket::join_multicast(std::string_view group, std::string_view interface_ip) {
    const auto group_ip = parse_ipv4(group);
    if (!group_ip) return bad_address(group);
    const auto iface_ip = parse_ipv4(interface_ip);
    if (!iface_ip) return bad_address(interface_ip);
    ip_mreq req{};
    req.imr_multiaddr.s_addr = htonl(*group_ip);
    req.imr_interface.s_addr = htonl(*iface_ip);
    return set_option(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, req);
}

util::Status UdpSocket::set_multicast_interface(std::string_view interface_ip) {
    const auto ip = parse_ipv4(interface_ip);
    if (!ip) return bad_address(interface_ip);
    in_addr addr{};
    addr.s_addr = htonl(*ip);
    return set_option(handle_, IPPROTO_IP, IP_MULTICAST_IF, addr);
}

util::Status UdpSocket::set_multicast_interface(std::uint32_t interface_index) {
    // IPV6_MULTICAST_IF takes an unsigned int index, and set_option derives the length from this
    // variable's type.
    const unsigned int index = interface_index;
    return set_option(handle_, IPPROTO_IPV6, IPV6_MULTICAST_IF, index);
}

namespace {

// Relies on the socket being bound, which bind guarantees. If the query fails the answer is false,
// and the caller's IPv4 option call then reports the error.
bool is_ipv6_socket(std::intptr_t handle) {
    sockaddr_storage addr{};
    detail::SockLen size = sizeof addr;
    return getsockname(sock_of(handle), reinterpret_cast<sockaddr*>(&addr), &size) == 0 && addr.ss_family == AF_INET6;
}

}  // namespace

util::Status UdpSocket::set_multicast_ttl(int ttl) {
    if (is_ipv6_socket(handle_)) return set_option(handle_, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, ttl);
    return set_option(handle_, IPPROTO_IP, IP_MULTICAST_TTL, ttl);
}

util::Status UdpSocket::set_multicast_loopback(bool on) {
    // The IPv6 option is defined with an unsigned int and the IPv4 one is passed as an int, hence
    // the cast in the last line.
    const unsigned int value = on ? 1 : 0;
    if (is_ipv6_socket(handle_)) return set_option(handle_, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, value);
    return set_option(handle_, IPPROTO_IP, IP_MULTICAST_LOOP, static_cast<int>(value));
}

// The endpoint's family has to suit the socket's. An empty span still sends a datagram, one
// without payload.
util::Result<std::size_t> UdpSocket::send_to(const UdpEndpoint& to, std::span<const std::byte> data) {
    const SockAddr addr = to_sockaddr(to);
    const auto n = ::sendto(sock_of(handle_), reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                            detail::kSendFlags, addr.get(), addr.size);
    if (n < 0) return detail::last_error();
    return static_cast<std::size_t>(n);
}

// resolve_udp gives IPv4 addresses only, so an IPv6 destination needs the overload that takes an
// endpoint.
util::Result<std::size_t> UdpSocket::send_to(std::string_view host, std::uint16_t port,
                                             std::span<const std::byte> data) {
    auto to = resolve_udp(host, port);
    if (!to) return util::Err{to.error()};
    return send_to(*to, data);
}

}  // namespace kyb_wom::platform
