#pragma once
// A plain TCP client on loopback for the server tests: it sends exactly the bytes a test wants, when it
// wants, and tells how and when the server ended the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kyb_wom::testing {

class RawClient {
public:
    // `from` is the loopback address the client speaks from (127.0.0.2 stands in for another host).
    explicit RawClient(std::uint16_t port, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Everything the server sends until it closes, waiting at most `limit`; `closed` tells whether it did.
    std::string read_all(std::chrono::milliseconds limit, bool* closed = nullptr) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                if (closed) *closed = false;
                return out;
            }
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                return out;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Closes with a reset instead of an orderly end.
    void reset() {
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd_);
        fd_ = -1;
    }

    // One whole request; the answer until the server closes.
    static std::string exchange(std::uint16_t port, std::string_view request, const char* from = nullptr,
                                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        RawClient c(port, from);
        c.send(request);
        return c.read_all(limit);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The body of an HTTP answer (after the blank line).
inline std::string body_of(const std::string& answer) {
    const auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}
inline std::string status_of(const std::string& answer) {
    const auto end = answer.find("\r\n");
    return answer.size() > 9 && end != std::string::npos ? answer.substr(9, end - 9) : "";
}

}  // namespace kyb_wom::testing
