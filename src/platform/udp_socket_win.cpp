// UDP sockets on Windows (Winsock 2): the steps that differ from POSIX.

#include <algorithm>
#include <string>

#include "platform/udp_socket.hpp"
#include "platform/udp_socket_os.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

namespace {

// Supplies the Winsock side of UdpSocket: starting the library, creating and closing sockets,
// error texts, listing local addresses, and the timed or non-blocking receive. sockets_ready has
// to succeed before other Winsock calls, so the shared code and the functions here that may come
// first go through it. receive maps Winsock's error codes to the results the POSIX version gives:
// nothing received, a cut datagram, or a failure.
std::string message_of(int code) { return win_error_text(static_cast<DWORD>(code)); }

SOCKET sock_of(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

namespace detail {

// Winsock must be started once per process before the first socket call.
bool sockets_ready() {
    // A local static is initialised once even when several threads arrive together. A failed start
    // is remembered as well and not tried again.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// WSAGetLastError is kept per thread and changed by later calls, so this must directly follow the
// failing one.
util::Err last_error() { return util::Err{message_of(WSAGetLastError())}; }

// On Windows getaddrinfo returns Winsock error codes, so the same message look-up serves both.
std::string lookup_error(int code) { return message_of(code); }

util::Result<std::intptr_t> new_udp_socket(int family) {
    if (!sockets_ready()) return util::Err{"rete non disponibile"};
    // The receive time-out (SO_RCVTIMEO) works only on a socket made with the overlapped attribute; without it a
    // timed receive waits for ever.
    const SOCKET s =
        WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return last_error();
    // Without this, an ICMP "port unreachable" for an earlier send makes the next receive fail.
    BOOL report = FALSE;
    // WSAIoctl requires a place for the output length when no overlapped structure is given,
    // although nothing is returned here.
    DWORD unused = 0;
    // The result is not checked: if the setting is refused the socket still works, and receive
    // treats WSAECONNRESET as nothing received.
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &unused, nullptr, nullptr);
    return static_cast<std::intptr_t>(s);
}

void close_socket(std::intptr_t handle) { closesocket(sock_of(handle)); }

}  // namespace detail

std::vector<std::uint32_t> local_ipv4_addresses() {
    std::vector<std::uint32_t> out{0x7f000001};
    char name[256] = {};
    if (!detail::sockets_ready() || gethostname(name, sizeof name) != 0) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return out;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // The AF_INET hint makes each answer a sockaddr_in. Addresses are added without a check
        // for duplicates.
        out.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    }
    freeaddrinfo(found);
    return out;
}

std::vector<Ipv6Address> local_ipv6_addresses() {
    // The first entry is ::1, fifteen zero bytes and a one, present for the same reason as the
    // IPv4 loopback above.
    std::vector<Ipv6Address> out{Ipv6Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    char name[256] = {};
    if (!detail::sockets_ready() || gethostname(name, sizeof name) != 0) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return out;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const auto* raw =
            reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        Ipv6Address bytes{};
        // Copies the bytes in network order, as Ipv6Address expects; the scope id of a link-local
        // address is not kept.
        std::copy(raw, raw + bytes.size(), bytes.begin());
        out.push_back(bytes);
    }
    freeaddrinfo(found);
    return out;
}

// Windows's loopback pseudo-interface always has index 1 and carries multicast.
std::optional<std::uint32_t> ipv6_multicast_loopback() { return 1; }

util::Status UdpSocket::set_recv_timeout(std::chrono::milliseconds timeout) {
    // Winsock takes this option as a DWORD of milliseconds, not as a timeval. Zero means no limit,
    // and a negative time-out is turned into that.
    const DWORD ms = timeout.count() < 0 ? 0 : static_cast<DWORD>(timeout.count());
    if (setsockopt(sock_of(handle_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0) {
        return detail::last_error();
    }
    return util::ok_status();
}

util::Status UdpSocket::set_nonblocking(bool on) {
    // FIONBIO takes any non-zero value as non-blocking and zero as blocking.
    u_long mode = on ? 1 : 0;
    if (ioctlsocket(sock_of(handle_), FIONBIO, &mode) != 0) return detail::last_error();
    return util::ok_status();
}

util::Result<std::optional<UdpReceived>> UdpSocket::receive(std::span<std::byte> buffer) {
    sockaddr_storage from{};
    int from_size = sizeof from;
    const int n = ::recvfrom(sock_of(handle_), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                             0, reinterpret_cast<sockaddr*>(&from), &from_size);
    UdpReceived got;
    if (n == SOCKET_ERROR) {
        const int code = WSAGetLastError();
        // A time-out, an empty queue, a reset caused by an earlier send and an interrupted call
        // all count as no datagram, so a caller's receive loop can simply go on.
        if (code == WSAETIMEDOUT || code == WSAEWOULDBLOCK || code == WSAECONNRESET || code == WSAEINTR) {
            return std::optional<UdpReceived>{};
        }
        // Winsock reports a datagram longer than the buffer as an error, though it has filled the
        // buffer. With 1500 bytes arriving for a 1000-byte buffer, the result is size 1000 and
        // truncated set.
        if (code != WSAEMSGSIZE) return util::Err{message_of(code)};
        got.size = buffer.size();
        got.truncated = true;
    } else {
        got.size = static_cast<std::size_t>(n);
    }
    // The sender's address is filled in for a cut datagram too, so both branches share this step.
    got.from = detail::endpoint_of(from);
    return std::optional<UdpReceived>{got};
}

}  // namespace kyb_wom::platform
