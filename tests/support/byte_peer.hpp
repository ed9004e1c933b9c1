#pragma once
// A byte-stream server on loopback for radio-control tests whose protocol is not line based: after each
// receive, a reply function looks at everything not yet taken, takes what it understood and returns the chunks
// to send back (sent with a short pause between them, so a reply can arrive in pieces). One client at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kyb_wom::testing {

class BytePeer {
public:
    // `pending` holds what arrived and was not taken yet; the function erases what it takes.
    using Reply = std::function<std::vector<std::string>(std::string& pending)>;

    explicit BytePeer(Reply reply, std::chrono::milliseconds chunk_pause = std::chrono::milliseconds(30))
        : reply_(std::move(reply)), chunk_pause_(chunk_pause) {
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
    ~BytePeer() {
        done_ = true;
        thread_.join();
        ::close(listen_fd_);
    }

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    // Everything received so far, over all connections.
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }
    // Closes the current client's connection after the next reply (the next client is accepted as usual).
    void drop() { drop_ = true; }
    // Closes every connection, without a reply, as soon as something arrives on it.
    void refuse_talk(bool on) { close_at_once_ = on; }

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
        std::string pending;
        while (!done_ && !drop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            {
                std::lock_guard lock(mutex_);
                received_.append(chunk, static_cast<std::size_t>(n));
            }
            if (close_at_once_) return;
            pending.append(chunk, static_cast<std::size_t>(n));
            const auto chunks = reply_(pending);
            for (std::size_t i = 0; i < chunks.size() && !done_; ++i) {
                if (i > 0) std::this_thread::sleep_for(chunk_pause_);
                if (::send(fd, chunks[i].data(), chunks[i].size(), MSG_NOSIGNAL) < 0) return;
            }
        }
    }

    Reply reply_;
    std::chrono::milliseconds chunk_pause_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> drop_{false};
    std::atomic<bool> close_at_once_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string received_;
};

}  // namespace kyb_wom::testing
