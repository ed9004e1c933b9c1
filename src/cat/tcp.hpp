#pragma once
// The TCP client of the socket back ends: connect to every address a host resolves to, bounded line reads,
// and waits that end on a stop request.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cat/stop.hpp"
#include "util/result.hpp"

namespace kyb_wom::cat {

// Longest answer line taken from a radio program; a longer one ends the read as a failure.
inline constexpr std::size_t MAX_LINE = 64 * 1024;
inline constexpr auto CONNECT_LIMIT = std::chrono::seconds(2);

class TcpStream {
public:
    TcpStream(int fd, std::chrono::milliseconds read_timeout);
    TcpStream(TcpStream&&) noexcept;
    TcpStream& operator=(TcpStream&&) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    ~TcpStream();

    // Writes all of `data`.
    util::Status write_all(std::string_view data, Waiter& waiter);
    // The bytes up to the next "\n" (without it), all of them within the read time-out counted from this call.
    // End of stream before any byte: "connessione chiusa".
    util::Result<std::string> read_line(Waiter& waiter);
    // Exactly `size` bytes, within the read time-out counted from this call.
    util::Result<std::string> read_exact(std::size_t size, Waiter& waiter);
    // Exactly `size` bytes before `deadline`, so that several reads of one answer share one limit.
    util::Result<std::string> read_exact_by(std::size_t size, Clock::time_point deadline, Waiter& waiter);
    // Whatever has arrived, waiting until `deadline` for at least one byte; an empty text when none came.
    util::Result<std::string> read_some(Clock::time_point deadline, Waiter& waiter);

    std::chrono::milliseconds read_timeout() const { return read_timeout_; }

private:
    // Appends whatever arrives before `deadline`; an error text on failure, end of stream or time-out. The one
    // read of the platform's own file; the reads above it are shared (tcp_reads.cpp).
    util::Status fill(Clock::time_point deadline, Waiter& waiter);

    int fd_ = -1;
    std::chrono::milliseconds read_timeout_;
    std::string buffer_;
};

// Connects to `host` (trimmed) and `port`, trying each resolved address in turn; the look-up and the connection
// together take at most 2 s. No-delay is switched on.
util::Result<TcpStream> tcp(std::string_view host, std::uint16_t port, std::chrono::milliseconds read_timeout,
                            Waiter& waiter);

// The system's error text in Italian, for the errors a socket or a serial line gives.
std::string system_text(int err);

}  // namespace kyb_wom::cat
