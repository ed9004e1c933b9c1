#pragma once
// Another host flooding the UDP link's port from 127.0.0.2 with one message, at a steady pace, until dropped.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/udp_socket.hpp"
#include "udp/message.hpp"

namespace kyb_wom::testing {

class UdpFlood {
public:
    UdpFlood(std::uint16_t port, int per_second, udp::Msg msg)
        : msg_(std::move(msg)), thread_([this, port, per_second] { run(port, per_second); }) {}
    ~UdpFlood() {
        stop_ = true;
        thread_.join();
    }
    UdpFlood(const UdpFlood&) = delete;
    UdpFlood& operator=(const UdpFlood&) = delete;
    std::uint64_t sent() const { return sent_.load(); }

private:
    void run(std::uint16_t port, int per_second) {
        auto sock = platform::UdpSocket::bind("127.0.0.2", 0).value();
        const int per_ms = per_second / 1000;
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            for (int i = 0; i < per_ms; ++i) {
                if (sock.send_to({0x7f000001, port}, msg_.bytes())) ++sent_;
            }
            // A sender held up by a loaded machine goes on at the same pace instead of catching up in a burst.
            next = std::max(next + std::chrono::milliseconds(1), std::chrono::steady_clock::now());
            std::this_thread::sleep_until(next);
        }
    }
    const udp::Msg msg_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

}  // namespace kyb_wom::testing
