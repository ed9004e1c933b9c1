// UDP sockets on POSIX systems: the steps that differ from Windows.

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error_text.hpp"
#include "platform/udp_socket.hpp"
#include "platform/udp_socket_os.hpp"

namespace kyb_wom::platform {

namespace detail {

// Supplies the POSIX side of UdpSocket: creating and closing descriptors, error texts, listing
// interfaces, and the timed or non-blocking receive. The detail functions are called by the shared
// code, which binds the descriptor and sets the common options. The time-out and the non-blocking
// flag are stored in the descriptor itself, and receive turns their outcome into an empty result
// instead of an error.
bool sockets_ready() { return true; }

// Reads errno, so it has to be called right after the failing call, before another one can change
// it.
util::Err last_error() { return util::Err{errno_text(errno)}; }

std::string lookup_error(int code) { return lookup_text(code); }

util::Result<std::intptr_t> new_udp_socket(int family) {
    // SOCK_CLOEXEC takes effect together with the creation, so a child started by another thread
    // at that moment cannot inherit the socket.
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return last_error();
    return static_cast<std::intptr_t>(fd);
}

void close_socket(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

}  // namespace detail

std::vector<std::uint32_t> local_ipv4_addresses() {
    std::vector<std::uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // getifaddrs gives one entry per address, and ifa_addr may be null for an interface
        // without one, so that is tested before the family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        out.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
    }
    freeifaddrs(list);
    return out;
}

// The result holds the bare 16 bytes: a link-local address comes without the scope id that sending
// to it would need.
std::vector<Ipv6Address> local_ipv6_addresses() {
    std::vector<Ipv6Address> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET6) continue;
        const auto* raw =
            reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr);
        Ipv6Address a{};
        std::copy(raw, raw + a.size(), a.begin());
        out.push_back(a);
    }
    freeifaddrs(list);
    return out;
}

// Stops at the first match; the list is freed whether or not one was found.
std::optional<std::uint32_t> ipv6_multicast_loopback() {
    std::optional<std::uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr && !out; i = i->ifa_next) {
        const unsigned wanted = IFF_LOOPBACK | IFF_MULTICAST | IFF_UP;
        // All three flags must be set, so the masked value is compared with the whole mask, not
        // with zero.
        if ((i->ifa_flags & wanted) != wanted) continue;
        // if_nametoindex returns 0 on failure; the search then goes on with the next entry.
        if (const unsigned index = if_nametoindex(i->ifa_name); index != 0) out = index;
    }
    freeifaddrs(list);
    return out;
}

util::Status UdpSocket::set_recv_timeout(std::chrono::milliseconds timeout) {
    // A negative time-out becomes 0, which the system takes as no limit.
    const auto ms = timeout.count() < 0 ? 0 : timeout.count();
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    // The rest goes in as microseconds: 1500 ms gives 1 s and 500000 µs.
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        return detail::last_error();
    }
    return util::ok_status();
}

util::Status UdpSocket::set_nonblocking(bool on) {
    const int fd = static_cast<int>(handle_);
    // The present flags are read first so that only O_NONBLOCK changes and the others are kept.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return detail::last_error();
    if (fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0) return detail::last_error();
    return util::ok_status();
}

// Uses recvmsg because its msg_flags tell whether the datagram was cut; a plain recvfrom would
// return only the stored length.
util::Result<std::optional<UdpReceived>> UdpSocket::receive(std::span<std::byte> buffer) {
    sockaddr_storage from{};
    iovec part{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(static_cast<int>(handle_), &msg, 0);
    if (n < 0) {
        // EAGAIN and EWOULDBLOCK stand for both a passed time-out and an empty queue. EINTR is
        // treated alike, so a signal gives control back to the caller, possibly before the
        // time-out is over.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::optional<UdpReceived>{};
        return detail::last_error();
    }
    // A datagram without payload also gets here, with size 0, and so differs from the empty
    // optional above.
    UdpReceived got;
    got.size = static_cast<std::size_t>(n);
    got.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    got.from = detail::endpoint_of(from);
    return std::optional<UdpReceived>{got};
}

}  // namespace kyb_wom::platform
