// The server's TCP sockets over Winsock 2. SO_REUSEADDR is left off on purpose: on Windows it lets another
// program bind the same port beside the listener and take its connections.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

#include "platform/win_text.hpp"
#include "remote/tcp.hpp"

namespace kyb_wom::remote::tcp {

namespace {

// Winsock must be started once per process before the first socket call; it stays up until the end.
bool sockets_ready() {
    static const bool ready = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

util::Err last_error() { return util::Err{platform::win_error_text(static_cast<DWORD>(::WSAGetLastError()))}; }

SOCKET sock_of(Handle handle) { return static_cast<SOCKET>(handle); }

bool nonblocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

bool wait_for(SOCKET s, short events, int ms) {
    WSAPOLLFD p{};
    p.fd = s;
    p.events = events;
    return ::WSAPoll(&p, 1, ms < 0 ? 0 : ms) > 0;
}

}  // namespace

util::Result<Handle> listen_any(std::uint16_t port) {
    if (!sockets_ready()) return last_error();
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return last_error();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    // A host opening connections in a loop must not fill the queue of connections not yet accepted, or the
    // phone's connection waits out the system's retries (a second and more).
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, SOMAXCONN) != 0 ||
        !nonblocking(s)) {
        util::Err err = last_error();
        ::closesocket(s);
        return err;
    }
    return static_cast<Handle>(s);
}

util::Result<std::uint16_t> local_port(Handle listener) {
    sockaddr_in addr{};
    int len = sizeof addr;
    if (::getsockname(sock_of(listener), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return last_error();
    return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

std::optional<Accepted> accept_wait(Handle listener, int ms) {
    if (!wait_for(sock_of(listener), POLLRDNORM, ms)) return std::nullopt;
    sockaddr_in addr{};
    int len = sizeof addr;
    const SOCKET s = ::accept(sock_of(listener), reinterpret_cast<sockaddr*>(&addr), &len);
    if (s == INVALID_SOCKET) return std::nullopt;
    // Accepted sockets inherit the listener's mode; said again so that no wait can block past its limit.
    if (!nonblocking(s)) {
        ::closesocket(s);
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return Accepted{static_cast<Handle>(s), text};
}

Got receive(Handle connection, char* buffer, std::size_t capacity, int ms, std::size_t& size) {
    const SOCKET s = sock_of(connection);
    if (!wait_for(s, POLLRDNORM, ms)) return Got::Timeout;
    const int want = capacity > 0x7fffffff ? 0x7fffffff : static_cast<int>(capacity);
    const int n = ::recv(s, buffer, want, 0);
    if (n > 0) {
        size = static_cast<std::size_t>(n);
        return Got::Data;
    }
    if (n == 0) return Got::End;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? Got::Timeout : Got::Error;
}

bool send_all(Handle connection, std::string_view data, int ms) {
    const SOCKET s = sock_of(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!data.empty()) {
        const int chunk = data.size() > 0x7fffffff ? 0x7fffffff : static_cast<int>(data.size());
        const int n = ::send(s, data.data(), chunk, 0);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !wait_for(s, POLLWRNORM, static_cast<int>(left.count()))) return false;
            continue;
        }
        return false;
    }
    return true;
}

void end_writing(Handle connection) { ::shutdown(sock_of(connection), SD_SEND); }
void shut(Handle connection) { ::shutdown(sock_of(connection), SD_BOTH); }
void close(Handle handle) {
    if (handle != NONE) ::closesocket(sock_of(handle));
}

}  // namespace kyb_wom::remote::tcp
