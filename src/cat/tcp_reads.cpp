// The reads of a TcpStream that need no more of the system than `fill`, shared by every platform.

#include <utility>

#include "cat/tcp.hpp"

namespace kyb_wom::cat {

util::Result<std::string> TcpStream::read_exact_by(std::size_t size, Clock::time_point deadline, Waiter& waiter) {
    while (buffer_.size() < size) {
        auto got = fill(deadline, waiter);
        if (!got) return util::Err{got.error()};
    }
    std::string out = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return out;
}

util::Result<std::string> TcpStream::read_some(Clock::time_point deadline, Waiter& waiter) {
    if (buffer_.empty()) {
        auto got = fill(deadline, waiter);
        if (!got) {
            // Reaching the caller's own deadline is no failure here: the caller decides what a silence means.
            if (!waiter.interrupted() && Clock::now() >= deadline) return std::string();
            return util::Err{got.error()};
        }
    }
    return std::exchange(buffer_, std::string());
}

}  // namespace kyb_wom::cat
