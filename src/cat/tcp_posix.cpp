/*
 * Implements the TCP client on POSIX sockets. tcp() resolves the host, tries the addresses one by
 * one with connect_one() and wraps the first open socket in a TcpStream. The sockets are
 * non-blocking: each operation is tried first, and when it would block, poll() waits for one slice
 * granted by the Waiter, so deadlines and stop requests are looked at between slices. Received
 * bytes collect in buffer_ through fill(), and the reads cut their answers from its front, leaving
 * the rest for the next read.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// addresses and lengths run in parallel, one entry per address; both stay empty when error, a
// getaddrinfo code and not an errno, is non-zero.
struct Resolved {
    std::vector<sockaddr_storage> addresses;
    std::vector<socklen_t> lengths;
    int error = 0;
};

Resolved resolve_now(const std::string& host, const std::string& service, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    Resolved r;
    r.error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (r.error != 0) return r;
    for (addrinfo* a = list; a; a = a->ai_next) {
        sockaddr_storage s{};
        // The address is copied because freeaddrinfo() releases the whole list below.
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        r.addresses.push_back(s);
        r.lengths.push_back(a->ai_addrlen);
    }
    ::freeaddrinfo(list);
    return r;
}

// A name look-up cannot be cut short, so a name (not a number) is resolved on a helper thread that may
// outlive the wait; it only writes into the shared record.
util::Result<Resolved> resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                               Waiter& waiter) {
    const std::string service = std::to_string(port);
    // AI_NUMERICHOST rules out a name-server query, so this call can run on the worker itself; an
    // error here sends the text on to the name look-up.
    Resolved numeric = resolve_now(host, service, AI_NUMERICHOST);
    if (numeric.error == 0) return numeric;

    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Resolved> result;
    };
    auto shared = std::make_shared<Shared>();
    try {
        // The captures are copies, and the shared pointer keeps the record alive, so the helper
        // can finish after this function has returned.
        std::thread([shared, host, service] {
            Resolved r = resolve_now(host, service, 0);
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(r);
            shared->done.notify_all();
        }).detach();
    } catch (...) {
        return util::Err{"impossibile risolvere l'indirizzo"};
    }
    std::unique_lock lock(shared->mutex);
    // The result is checked under the mutex before each wait, so an answer stored before the first
    // wait is not missed. wait_for() releases the mutex meanwhile, which lets the helper store its
    // result.
    while (!shared->result) {
        auto slice = waiter.slice(deadline);
        if (!slice) return util::Err{waiter.interrupted() ? "interrotto" : "tempo scaduto"};
        shared->done.wait_for(lock, *slice);
    }
    return std::move(*shared->result);
}

// One non-blocking connection attempt; the open socket, or the error number.
std::pair<int, int> connect_one(const sockaddr_storage& addr, socklen_t len, Clock::time_point deadline,
                                Waiter& waiter) {
    // SOCK_CLOEXEC keeps the socket out of programs started by this process; SOCK_NONBLOCK is what
    // the retry loops of the stream rely on.
    int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {-1, errno};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return {fd, 0};
    if (errno != EINPROGRESS) {
        // Saved first, since close() may change errno.
        int e = errno;
        ::close(fd);
        return {-1, e};
    }
    for (;;) {
        auto slice = waiter.slice(deadline);
        if (!slice) {
            ::close(fd);
            // EINTR is the private sign for a stop request; tcp() ends on it instead of trying the
            // next address.
            return {-1, waiter.interrupted() ? EINTR : ETIMEDOUT};
        }
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(slice->count()));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) continue;
        int err = 0;
        socklen_t elen = sizeof err;
        // Writability means just that the attempt has ended; SO_ERROR tells how, with 0 for a
        // connection.
        if (n < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0) err = errno;
        if (err == 0) return {fd, 0};
        ::close(fd);
        return {-1, err};
    }
}

}  // namespace

TcpStream::TcpStream(int fd, std::chrono::milliseconds read_timeout) : fd_(fd), read_timeout_(read_timeout) {}
// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
TcpStream::TcpStream(TcpStream&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), read_timeout_(o.read_timeout_), buffer_(std::move(o.buffer_)) {}
TcpStream& TcpStream::operator=(TcpStream&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
        read_timeout_ = o.read_timeout_;
        buffer_ = std::move(o.buffer_);
    }
    return *this;
}
TcpStream::~TcpStream() {
    if (fd_ >= 0) ::close(fd_);
}

util::Status TcpStream::write_all(std::string_view data, Waiter& waiter) {
    // The read time-out also limits writing, as one deadline for the whole text and not for each
    // send.
    const auto deadline = Clock::now() + read_timeout_;
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it
        // SIGPIPE could end the process.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // A send may take part of the text: 6 of 10 bytes leave 4 for the next round. After a
            // failure, some of it may already have gone out.
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return util::Err{system_text(errno)};
        auto slice = waiter.slice(deadline);
        if (!slice) return util::Err{waiter.interrupted() ? "interrotto" : "tempo scaduto"};
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(slice->count()));
    }
    return util::ok_status();
}

util::Status TcpStream::fill(Clock::time_point deadline, Waiter& waiter) {
    char chunk[8192];
    for (;;) {
        // recv() comes before the look at the deadline, so bytes that have already arrived are
        // taken even when the time is up.
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return util::ok_status();
        }
        if (n == 0) return util::Err{"connessione chiusa"};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return util::Err{system_text(errno)};
        auto slice = waiter.slice(deadline);
        if (!slice) return util::Err{waiter.interrupted() ? "interrotto" : "nessuna risposta (tempo scaduto)"};
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(slice->count()));
    }
}

util::Result<std::string> TcpStream::read_line(Waiter& waiter) {
    const auto deadline = Clock::now() + read_timeout_;
    std::size_t scanned = 0;
    for (;;) {
        auto nl = buffer_.find('\n', scanned);
        if (nl != std::string::npos) {
            // One chunk can bring both the excess and the newline, so the length is checked here
            // as well as below. A line of exactly 65536 bytes still passes.
            if (nl > MAX_LINE) return util::Err{"risposta troppo lunga"};
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        // Later searches skip what was already scanned: after "abc", the arrival of "d\ne" is
        // searched from index 3, gives "abcd" and leaves "e" buffered.
        scanned = buffer_.size();
        if (buffer_.size() > MAX_LINE) return util::Err{"risposta troppo lunga"};
        auto got = fill(deadline, waiter);
        if (!got) return util::Err{got.error()};
    }
}

util::Result<std::string> TcpStream::read_exact(std::size_t size, Waiter& waiter) {
    return read_exact_by(size, Clock::now() + read_timeout_, waiter);
}

util::Result<TcpStream> tcp(std::string_view host_text, std::uint16_t port, std::chrono::milliseconds read_timeout,
                            Waiter& waiter) {
    const std::string host = util::trim(host_text);
    // One deadline covers the look-up and all the attempts, so a slow look-up leaves less time to
    // connect.
    const auto deadline = Clock::now() + CONNECT_LIMIT;
    auto found = resolve(host, port, deadline, waiter);
    if (!found) return util::Err{found.error()};
    // A failed look-up arrives as a successful Result with error set; the check above catches a
    // stop, a time-out or a helper thread that did not start.
    if (found->error != 0 || found->addresses.empty()) return util::Err{"indirizzo non valido"};
    int last_error = ETIMEDOUT;
    for (std::size_t i = 0; i < found->addresses.size(); ++i) {
        auto [fd, err] = connect_one(found->addresses[i], found->lengths[i], deadline, waiter);
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return TcpStream(fd, read_timeout);
        }
        last_error = err;
        if (err == EINTR) return util::Err{"interrotto"};
        // The system can also report ETIMEDOUT for a single address; with time left, the next one
        // is still tried.
        if (err == ETIMEDOUT && Clock::now() >= deadline) break;
    }
    return util::Err{system_text(last_error)};
}

}  // namespace kyb_wom::cat
