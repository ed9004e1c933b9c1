#pragma once
// A line-protocol server on loopback for radio-control tests: each received line goes to a reply function
// whose text (nothing: stay silent) is written back; every line is recorded. One client at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kyb_wom::testing {

class LinePeer {
public:
    using Reply = std::function<std::optional<std::string>(const std::string& line)>;

    explicit LinePeer(Reply reply) : reply_(std::move(reply)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_fd_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~LinePeer() {
        done_ = true;
        thread_.join();
        ::close(listen_fd_);
    }

    std::uint16_t port() const { return port_; }
    // Every line received so far, over all connections.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int connections() const { return connections_; }
    // Closes the current client's connection (the next one is accepted as usual).
    void drop() { drop_ = true; }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // Waits until a line satisfying `pred` has arrived; false after `limit`.
    bool wait_line(const std::function<bool(const std::string&)>& pred,
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& l : lines())
                if (pred(l)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void serve() {
        while (!done_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            drop_ = false;
            talk(fd);
            ::close(fd);
        }
    }
    void talk(int fd) {
        std::string buffer;
        while (!done_ && !drop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<std::size_t>(n));
            for (auto nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n')) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                {
                    std::lock_guard lock(mutex_);
                    lines_.push_back(line);
                }
                if (auto answer = reply_(line)) {
                    if (::send(fd, answer->data(), answer->size(), MSG_NOSIGNAL) < 0) return;
                }
                if (drop_) return;
            }
        }
    }

    Reply reply_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> drop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A rigctld-like answer: "f" a frequency, "m" a mode and passband, every set command "RPRT 0".
inline std::optional<std::string> dummy_answer(const std::string& line, std::uint64_t hz = 14074000) {
    if (line == "f") return std::to_string(hz) + "\n";
    if (line == "m") return std::string("USB\n3000\n");
    if (line == "q") return std::nullopt;
    return std::string("RPRT 0\n");
}

}  // namespace kyb_wom::testing
