// The TCP client over Winsock 2. A socket handle is kept in the stream's int: Windows hands out socket
// handles far below 2^31.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cat/tcp.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

namespace {

bool sockets_ready() {
    // The static is initialised once, even with several threads calling, and a failed start-up is
    // remembered too: later calls return false without trying again.
    static const bool ready = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SOCKET sock_of(int fd) { return static_cast<SOCKET>(fd); }

// Winsock's error numbers in the errno terms that system_text() words.
int last_error() {
    // The code belongs to the calling thread and can be overwritten by the next Winsock call, so
    // callers fetch it before closesocket().
    switch (::WSAGetLastError()) {
        case WSAECONNREFUSED:
            return ECONNREFUSED;
        case WSAETIMEDOUT:
            return ETIMEDOUT;
        case WSAEHOSTUNREACH:
            return EHOSTUNREACH;
        case WSAENETUNREACH:
            return ENETUNREACH;
        case WSAECONNRESET:
            return ECONNRESET;
        case WSAECONNABORTED:
            return ECONNABORTED;
        case WSAESHUTDOWN:
            // A send after shutdown is EPIPE in POSIX terms.
            return EPIPE;
        case WSAEADDRNOTAVAIL:
            return EADDRNOTAVAIL;
        case WSAEACCES:
            return EACCES;
        case WSAEMFILE:
            return EMFILE;
        case WSAENOBUFS:
            return ENOMEM;
        case WSAEWOULDBLOCK:
            // The retry loops compare against this value; if it fell to the default, a socket that
            // is merely not ready would count as broken.
            return EWOULDBLOCK;
        case WSAEINPROGRESS:
            return EINPROGRESS;
        default:
            // Everything unlisted becomes EIO, so EINTR does not come out of this function and
            // stays free as connect_one()'s sign for a stop.
            return EIO;
    }
}

// Waits for one slice at most. The outcome of WSAPoll is dropped because the callers repeat their
// send or recv, which reports readiness or failure itself.
void wait_for(int fd, short events, std::chrono::milliseconds slice) {
    WSAPOLLFD p{};
    p.fd = sock_of(fd);
    p.events = events;
    ::WSAPoll(&p, 1, static_cast<int>(slice.count()));
}

// Entry i of lengths belongs to entry i of addresses. error holds getaddrinfo's own code, and the
// lists are empty when it is not 0.
struct Resolved {
    std::vector<sockaddr_storage> addresses;
    std::vector<int> lengths;
    int error = 0;
};

Resolved resolve_now(const std::string& host, const std::string& service, int flags) {
    addrinfo hints{};
    // AF_UNSPEC asks for IPv4 and IPv6 addresses alike; they are tried later in the order of the
    // list.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is a port number in digits, so AI_NUMERICSERV spares a look-up by service name.
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    Resolved r;
    r.error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (r.error != 0) return r;
    for (addrinfo* a = list; a; a = a->ai_next) {
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        r.addresses.push_back(s);
        r.lengths.push_back(static_cast<int>(a->ai_addrlen));
    }
    ::freeaddrinfo(list);
    return r;
}

// A name look-up cannot be cut short, so a name is resolved on a helper thread that may outlive the wait.
util::Result<Resolved> resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                               Waiter& waiter) {
    const std::string service = std::to_string(port);
    // An address written in digits is settled here without a helper thread or a query.
    Resolved numeric = resolve_now(host, service, AI_NUMERICHOST);
    if (numeric.error == 0) return numeric;

    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Resolved> result;
    };
    // Owned jointly by this function and the helper: whichever finishes last frees it, so a late
    // answer is written to live memory.
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, host, service] {
            Resolved r = resolve_now(host, service, 0);
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(r);
            shared->done.notify_all();
        }).detach();
    } catch (...) {
        // Reached when the thread cannot be started; without the catch the exception would leave
        // tcp() instead of an error result.
        return util::Err{"impossibile risolvere l'indirizzo"};
    }
    std::unique_lock lock(shared->mutex);
    while (!shared->result) {
        auto slice = waiter.slice(deadline);
        // The helper is left running when the wait ends. Its answer then goes into a record that
        // nobody reads.
        if (!slice) return util::Err{waiter.interrupted() ? "interrotto" : "tempo scaduto"};
        shared->done.wait_for(lock, *slice);
    }
    // The mutex is still held while the result is moved out, as the lock is released after the
    // return value is built.
    return std::move(*shared->result);
}

// One non-blocking connection attempt; the open socket, or the error number.
std::pair<int, int> connect_one(const sockaddr_storage& addr, int len, Clock::time_point deadline, Waiter& waiter) {
    // The flag keeps child processes from inheriting the handle, which would hold the connection
    // open after this side closes it.
    const SOCKET s = ::WSASocketW(addr.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return {-1, last_error()};
    const int fd = static_cast<int>(s);
    u_long on = 1;
    // Without non-blocking mode, connect, send and recv could wait past the deadline and miss a
    // stop request.
    if (::ioctlsocket(s, FIONBIO, &on) != 0) {
        const int e = last_error();
        ::closesocket(s);
        return {-1, e};
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return {fd, 0};
    // Winsock reports a pending non-blocking connect as WSAEWOULDBLOCK, where POSIX uses
    // EINPROGRESS; any other error ends this attempt.
    if (const int e = last_error(); e != EWOULDBLOCK && e != EINPROGRESS) {
        ::closesocket(s);
        return {-1, e};
    }
    for (;;) {
        auto slice = waiter.slice(deadline);
        if (!slice) {
            ::closesocket(s);
            // slice() gives nothing both for a stop and for a time-out, and interrupted() tells
            // them apart: EINTR makes tcp() give up, ETIMEDOUT may let it go on.
            return {-1, waiter.interrupted() ? EINTR : ETIMEDOUT};
        }
        WSAPOLLFD p{};
        p.fd = s;
        p.events = POLLOUT;
        const int n = ::WSAPoll(&p, 1, static_cast<int>(slice->count()));
        if (n == 0) continue;
        int err = 0;
        int elen = sizeof err;
        // SO_ERROR delivers a Winsock number. Putting it back as the thread's last error lets
        // last_error() translate it: WSAECONNREFUSED becomes ECONNREFUSED.
        if (n < 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &elen) != 0) {
            err = last_error();
        } else if (err != 0) {
            ::WSASetLastError(err);
            err = last_error();
        }
        if (err == 0) return {fd, 0};
        ::closesocket(s);
        return {-1, err};
    }
}

}  // namespace

TcpStream::TcpStream(int fd, std::chrono::milliseconds read_timeout) : fd_(fd), read_timeout_(read_timeout) {}
// After the move the source holds -1 and its destructor closes nothing; bytes received but not yet
// read move along with the socket.
TcpStream::TcpStream(TcpStream&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), read_timeout_(o.read_timeout_), buffer_(std::move(o.buffer_)) {}
TcpStream& TcpStream::operator=(TcpStream&& o) noexcept {
    if (this != &o) {
        // The connection held so far is closed first, since overwriting fd_ would lose its handle.
        if (fd_ >= 0) ::closesocket(sock_of(fd_));
        fd_ = std::exchange(o.fd_, -1);
        read_timeout_ = o.read_timeout_;
        buffer_ = std::move(o.buffer_);
    }
    return *this;
}
TcpStream::~TcpStream() {
    if (fd_ >= 0) ::closesocket(sock_of(fd_));
}

util::Status TcpStream::write_all(std::string_view data, Waiter& waiter) {
    const auto deadline = Clock::now() + read_timeout_;
    // An empty text succeeds without touching the socket.
    while (!data.empty()) {
        const int n = ::send(sock_of(fd_), data.data(), static_cast<int>(data.size()), 0);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        // The code is fetched once and kept, because system_text() needs the same value that was
        // compared.
        if (const int e = last_error(); e != EWOULDBLOCK) return util::Err{system_text(e)};
        auto slice = waiter.slice(deadline);
        if (!slice) return util::Err{waiter.interrupted() ? "interrotto" : "tempo scaduto"};
        wait_for(fd_, POLLOUT, *slice);
    }
    return util::ok_status();
}

util::Status TcpStream::fill(Clock::time_point deadline, Waiter& waiter) {
    char chunk[8192];
    for (;;) {
        const int n = ::recv(sock_of(fd_), chunk, sizeof chunk, 0);
        if (n > 0) {
            // Returns after the first chunk, up to 8192 bytes; callers that need more call again
            // with the same deadline.
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return util::ok_status();
        }
        // The peer closed its side. Bytes already in buffer_ stay there, but a read still waiting
        // for more fails.
        if (n == 0) return util::Err{"connessione chiusa"};
        if (const int e = last_error(); e != EWOULDBLOCK) return util::Err{system_text(e)};
        auto slice = waiter.slice(deadline);
        if (!slice) return util::Err{waiter.interrupted() ? "interrotto" : "nessuna risposta (tempo scaduto)"};
        wait_for(fd_, POLLIN, *slice);
    }
}

util::Result<std::string> TcpStream::read_line(Waiter& waiter) {
    // Fixed once for the whole line, so a peer sending single bytes cannot stretch the wait.
    const auto deadline = Clock::now() + read_timeout_;
    std::size_t scanned = 0;
    for (;;) {
        auto nl = buffer_.find('\n', scanned);
        if (nl != std::string::npos) {
            if (nl > MAX_LINE) return util::Err{"risposta troppo lunga"};
            std::string line = buffer_.substr(0, nl);
            // The newline is removed with the line, but a carriage return before it stays in the
            // returned text.
            buffer_.erase(0, nl + 1);
            return line;
        }
        scanned = buffer_.size();
        if (buffer_.size() > MAX_LINE) return util::Err{"risposta troppo lunga"};
        auto got = fill(deadline, waiter);
        if (!got) return util::Err{got.error()};
    }
}

util::Result<std::string> TcpStream::read_exact(std::size_t size, Waiter& waiter) {
    const auto deadline = Clock::now() + read_timeout_;
    // Buffered bytes count first: with 10 held and 4 wanted, nothing is received and 6 remain. On
    // failure the bytes gathered so far stay buffered.
    while (buffer_.size() < size) {
        auto got = fill(deadline, waiter);
        if (!got) return util::Err{got.error()};
    }
    std::string out = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return out;
}

util::Result<TcpStream> tcp(std::string_view host_text, std::uint16_t port, std::chrono::milliseconds read_timeout,
                            Waiter& waiter) {
    // Must come first, since getaddrinfo() and the socket calls fail until WSAStartup has
    // succeeded.
    if (!sockets_ready()) return util::Err{"rete non disponibile"};
    const std::string host = util::trim(host_text);
    const auto deadline = Clock::now() + CONNECT_LIMIT;
    auto found = resolve(host, port, deadline, waiter);
    if (!found) return util::Err{found.error()};
    if (found->error != 0 || found->addresses.empty()) return util::Err{"indirizzo non valido"};
    int last = ETIMEDOUT;
    for (std::size_t i = 0; i < found->addresses.size(); ++i) {
        auto [fd, err] = connect_one(found->addresses[i], found->lengths[i], deadline, waiter);
        if (fd >= 0) {
            BOOL one = TRUE;
            ::setsockopt(sock_of(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
            // The stream takes over the handle; from here its destructor closes it.
            return TcpStream(fd, read_timeout);
        }
        // When every address fails, the error of the last one tried is the one reported.
        last = err;
        if (err == EINTR) return util::Err{"interrotto"};
        // Ends the loop once the shared 2 s are used up; a time-out of one address before that
        // moves on to the next.
        if (err == ETIMEDOUT && Clock::now() >= deadline) break;
    }
    return util::Err{system_text(last)};
}

}  // namespace kyb_wom::cat
