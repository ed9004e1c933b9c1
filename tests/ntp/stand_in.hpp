#pragma once
// A stand-in time server on a loopback address: it answers each request with what the test's function
// makes of it (nothing: silence), optionally from another socket than the one asked.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "ntp/ntp.hpp"
#include "platform/udp_socket.hpp"

namespace kyb_wom::testing {

using Packet = std::vector<std::uint8_t>;
using Answer = std::function<std::optional<Packet>(const Packet& request)>;

class StandInNtp {
public:
    StandInNtp(const char* address, Answer answer, const char* reply_from = nullptr) : answer_(std::move(answer)) {
        sock_ = std::move(platform::UdpSocket::bind(address, 0).value());
        sock_.set_recv_timeout(std::chrono::milliseconds(50));
        if (reply_from) other_ = std::move(platform::UdpSocket::bind(reply_from, 0).value());
        thread_ = std::thread([this] { run(); });
    }
    ~StandInNtp() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return sock_.local_port(); }
    int requests() const { return requests_.load(); }

private:
    void run() {
        std::array<std::byte, 128> buf{};
        while (!stop_) {
            auto got = sock_.receive(buf);
            if (!got || !*got) continue;
            ++requests_;
            Packet req(reinterpret_cast<const std::uint8_t*>(buf.data()),
                       reinterpret_cast<const std::uint8_t*>(buf.data()) + (*got)->size);
            if (auto out = answer_(req)) {
                auto& from = other_.valid() ? other_ : sock_;
                from.send_to((*got)->from, std::as_bytes(std::span(*out)));
            }
        }
    }
    Answer answer_;
    platform::UdpSocket sock_;
    platform::UdpSocket other_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

inline void put64(Packet& p, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

// A good server answer: mode 4, stratum 2, the originate echoed, receive and transmit times as given.
inline Packet server_answer(const Packet& req, double t2, double t3) {
    Packet p(48, 0);
    p[0] = 0x1C;  // leap 0, version 3, server
    p[1] = 2;
    std::copy(req.begin() + 40, req.begin() + 48, p.begin() + 24);
    put64(p, 32, ntp::to_ntp(t2));
    put64(p, 40, ntp::to_ntp(t3));
    return p;
}

}  // namespace kyb_wom::testing
