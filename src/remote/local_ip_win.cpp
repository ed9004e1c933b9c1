/*
 * Keeps one socket's life between WSAStartup and WSACleanup, and reports failure through the
 * result alone: not connected when an early step fails, connected without an address when only
 * reading it back does.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>

#include "remote/local_ip_os.hpp"

namespace kyb_wom::remote::os {

RouteSource route_source(const char* address, unsigned short port) {
    RouteSource out;
    WSADATA wsa;
    // A failed start must not be matched by WSACleanup, hence the direct return.
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return out;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        // The order matters: `inet_pton` fills in the target address that `connect` uses, and 1 is
        // its only success value.
        if (::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
            ::inet_pton(AF_INET, address, &to.sin_addr) == 1 &&
            ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            out.connected = true;
            sockaddr_in local{};
            int len = sizeof local;
            std::array<char, INET_ADDRSTRLEN> text{};
            if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
                ::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size()) != nullptr)
                out.address = text.data();
        }
        ::closesocket(s);
    }
    ::WSACleanup();
    return out;
}

}  // namespace kyb_wom::remote::os
