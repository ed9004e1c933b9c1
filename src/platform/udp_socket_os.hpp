#pragma once
// What UdpSocket needs of the operating system's socket headers, and the few steps that differ between
// POSIX (udp_socket_posix.cpp) and Windows (udp_socket_win.cpp).

#if defined(_WIN32)
// clang-format off
#include <winsock2.h>  // before every other Windows header
#include <mswsock.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>
#include <string>

#include "platform/udp_socket.hpp"
#include "util/result.hpp"

namespace kyb_wom::platform::detail {

#if defined(_WIN32)
using SockLen = int;
inline constexpr int kSendFlags = 0;
#else
using SockLen = socklen_t;
inline constexpr int kSendFlags = MSG_NOSIGNAL;  // a send never raises SIGPIPE
#endif

// False when the socket library cannot be started (Windows only).
bool sockets_ready();
// The system's text for the last socket error of this thread.
util::Err last_error();
// The text of a getaddrinfo() failure.
std::string lookup_error(int code);
// A new UDP socket of the family (AF_INET, AF_INET6), not inherited by child processes.
util::Result<std::intptr_t> new_udp_socket(int family = AF_INET);
// The endpoint of a received datagram's source address.
UdpEndpoint endpoint_of(const sockaddr_storage& from);
void close_socket(std::intptr_t handle);

}  // namespace kyb_wom::platform::detail
