// This PC's address on the home network: the address the system would send from to a private network (or,
// failing that, to the internet). Connecting a UDP socket sends nothing.

#if defined(_WIN32)
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "remote/remote.hpp"

namespace kyb_wom::remote {

namespace {

#if defined(_WIN32)
using Sock = SOCKET;
constexpr Sock BAD = INVALID_SOCKET;
void close_sock(Sock s) { closesocket(s); }
bool sockets_ready() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}
#else
using Sock = int;
constexpr Sock BAD = -1;
void close_sock(Sock s) { ::close(s); }
bool sockets_ready() { return true; }
#endif

std::optional<std::string> address_towards(const char* ip, std::uint16_t port) {
    const Sock s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == BAD) return std::nullopt;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip, &to.sin_addr);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    std::optional<std::string> result;
    if (::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        const std::uint32_t a = ntohl(local.sin_addr.s_addr);
        if (a != 0 && (a >> 24) != 127) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
            result = text;
        }
    }
    close_sock(s);
    return result;
}

}  // namespace

std::optional<std::string> local_ip() {
    if (!sockets_ready()) return std::nullopt;
    if (auto ip = address_towards("192.168.1.1", 9)) return ip;
    return address_towards("1.1.1.1", 80);
}

}  // namespace kyb_wom::remote
