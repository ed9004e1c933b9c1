/*
 * Implements the server's socket calls over POSIX. Sockets are non-blocking, so each wait goes
 * through poll with a time limit, and the read, write or accept that follows cannot hang if the
 * readiness has vanished meanwhile. A listener comes from listen_any, accept_wait takes
 * connections from it, and receive and send_all move the bytes. Calls interrupted by a signal are
 * retried while waiting, receiving and sending. The functions keep no state of their own; whoever
 * holds a handle must close it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/error_text.hpp"
#include "remote/tcp.hpp"

namespace kyb_wom::remote::tcp {

namespace {

util::Err last_error() { return util::Err{platform::errno_text(errno)}; }

// Adds the flag to those already set, so that the others are kept.
bool nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// True when poll reports anything, including a hang-up or an error, which the caller's next socket
// call then reveals. A negative time is taken as 0, because poll would wait forever on it.
bool wait_for(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    while (true) {
        const int rc = ::poll(&p, 1, ms < 0 ? 0 : ms);
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0;
    }
}

}  // namespace

util::Result<Handle> listen_any(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return last_error();
    // Without it a restart right after a served connection waits out TIME_WAIT on Linux for a minute.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    // A host opening connections in a loop must not fill the queue of connections not yet accepted, or the
    // phone's connection waits out the system's retries (a second and more).
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        !nonblocking(fd)) {
        // Taken before the close, which may overwrite errno.
        util::Err err = last_error();
        ::close(fd);
        return err;
    }
    return static_cast<Handle>(fd);
}

// Asks the system for the bound port, which is the only way to learn it after binding to port 0.
util::Result<std::uint16_t> local_port(Handle listener) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return last_error();
    return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

std::optional<Accepted> accept_wait(Handle listener, int ms) {
    if (!wait_for(static_cast<int>(listener), POLLIN, ms)) return std::nullopt;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // Both flags are given here because on Linux an accepted socket does not inherit the
    // listener's non-blocking mode. The client may be gone since the poll; the call then fails and
    // counts as no connection.
    const int fd =
        ::accept4(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return Accepted{fd, text};
}

Got receive(Handle connection, char* buffer, std::size_t capacity, int ms, std::size_t& size) {
    const int fd = static_cast<int>(connection);
    // A failed poll is also reported as Timeout.
    if (!wait_for(fd, POLLIN, ms)) return Got::Timeout;
    while (true) {
        const ssize_t n = ::recv(fd, buffer, capacity, 0);
        if (n > 0) {
            size = static_cast<std::size_t>(n);
            return Got::Data;
        }
        // Zero bytes mean that the peer has ended its side; this relies on capacity being above 0.
        if (n == 0) return Got::End;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Got::Timeout;
        return Got::Error;
    }
}

// Sends first and looks at the clock only when the socket's buffer is full, so a short answer can
// still go out with no time left. On false, part of the data may already have been sent.
bool send_all(Handle connection, std::string_view data, int ms) {
    const int fd = static_cast<int>(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !wait_for(fd, POLLOUT, static_cast<int>(left.count()))) return false;
            continue;
        }
        return false;
    }
    return true;
}

void end_writing(Handle connection) { ::shutdown(static_cast<int>(connection), SHUT_WR); }
// Leaves the descriptor open, so its number cannot be reused while another thread still waits on
// it.
void shut(Handle connection) { ::shutdown(static_cast<int>(connection), SHUT_RDWR); }
void close(Handle handle) {
    if (handle != NONE) ::close(static_cast<int>(handle));
}

}  // namespace kyb_wom::remote::tcp
