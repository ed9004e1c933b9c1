/*
 * Opens a listening socket on a free loopback port and serves it from one background thread, which
 * accepts a connection, reads one request, stores it and plays the reply chosen at construction.
 * Connections are handled one after the other, so a silent reply holds up later clients until the
 * server is destroyed. The stop flag ends the thread's loops, and the stored requests are shared
 * with the test under a mutex.
 */
#pragma once
// A bare TCP listener on loopback that answers each request with a fixed script: for the answers no real
// server gives on purpose (a body cut short, an endless body, silence, a redirect elsewhere).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kyb_wom::testing {

class RawServer {
public:
    // Fixed sends the text given to the constructor byte for byte, status line and headers
    // included; the other replies ignore that text.
    enum class Reply { CutShort, Endless, Silent, Fixed };

    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // thread starts last, when the socket and port it relies on are set.
    RawServer(Reply reply, std::string fixed = "") : reply_(reply), fixed_(std::move(fixed)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The socket is closed only after the join, because the thread polls it until it sees the
    // flag.
    ~RawServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Also true when the peer has hung up, since poll reports that too; the recv that follows then
    // returns 0 or less and ends the reading.
    bool wait(int fd, short events, int ms) {
        pollfd p{fd, events, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void serve() {
        while (!stop_) {
            // The short wait lets the loop look at stop_ about every 50 ms even when no client
            // comes.
            if (!wait(fd_, POLLIN, 50)) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string req;
            char buf[4096];
            // A pause of 200 ms ends the reading, so an incomplete request is stored and answered
            // as it is.
            while (!stop_ && wait(c, POLLIN, 200)) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
                const auto end = req.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                const auto cl = req.find("Content-Length: ");
                // The header name with colon and blank is 16 characters long. With the blank line
                // found at 100 and a length of 50, reading stops at 100 + 4 + 50 = 154 bytes.
                const std::size_t body = cl == std::string::npos ? 0 : std::stoul(req.substr(cl + 16));
                if (req.size() >= end + 4 + body) break;
            }
            {
                std::lock_guard lock(mutex_);
                // Stored before the answer goes out, so a client that has its answer can already
                // find its request in requests().
                requests_.push_back(req);
            }
            answer(c);
            ::close(c);
        }
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the whole test program.
    void send_all(int c, const std::string& s) { ::send(c, s.data(), s.size(), MSG_NOSIGNAL); }
    void answer(int c) {
        switch (reply_) {
            case Reply::CutShort:
                send_all(c, "HTTP/1.1 201 Created\r\nContent-Length: 200\r\n\r\n{\"status\":\"crea");
                break;
            case Reply::Endless: {
                // With no length announced, the client can stop only by its own size limit; when
                // it hangs up, send fails and the loop ends.
                send_all(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                const std::string chunk(64 * 1024, 'x');
                while (!stop_ && ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
                }
                break;
            }
            case Reply::Silent:
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                break;
            case Reply::Fixed:
                send_all(c, fixed_);
                break;
        }
    }

    Reply reply_;
    std::string fixed_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace kyb_wom::testing
