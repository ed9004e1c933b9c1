#pragma once
// A companion program's socket on loopback for the UDP link tests: it receives what the station sends, reads
// the header of each datagram, and sends requests back from its own address.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/udp_socket.hpp"
#include "udp/message.hpp"

namespace kyb_wom::testing {

struct Datagram {
    std::vector<std::byte> bytes;
    udp::Header header;
};

class UdpListener {
public:
    explicit UdpListener(const std::string& address = "127.0.0.1")
        : sock_(platform::UdpSocket::bind(address, 0).value()) {
        (void)sock_.set_recv_timeout(std::chrono::milliseconds(50));
    }
    std::uint16_t port() const { return sock_.local_port(); }

    // Every datagram that arrives until none has come for one receive time-out, as it came.
    std::vector<std::vector<std::byte>> drain_raw() {
        std::vector<std::vector<std::byte>> out;
        std::vector<std::byte> buf(65536);
        for (;;) {
            auto got = sock_.receive(buf);
            if (!got || !got->has_value()) break;
            out.emplace_back(buf.begin(), buf.begin() + static_cast<long>((*got)->size));
            last_from_ = (*got)->from;
        }
        return out;
    }
    // The same, read as WSJT-X messages (datagrams without their header left out).
    std::vector<Datagram> drain() {
        std::vector<Datagram> out;
        for (auto& bytes : drain_raw()) {
            auto header = udp::read_header(bytes);
            if (header) out.push_back({std::move(bytes), *header});
        }
        return out;
    }
    static std::vector<std::uint32_t> types(const std::vector<Datagram>& ds) {
        std::vector<std::uint32_t> out;
        for (const auto& d : ds) out.push_back(d.header.type);
        return out;
    }
    void send_to(std::uint16_t port, const udp::Msg& msg) { (void)sock_.send_to({0x7f000001, port}, msg.bytes()); }
    void send_raw(std::uint16_t port, const std::vector<std::byte>& bytes) {
        (void)sock_.send_to({0x7f000001, port}, bytes);
    }
    const platform::UdpEndpoint& last_from() const { return last_from_; }

private:
    platform::UdpSocket sock_;
    platform::UdpEndpoint last_from_;
};

}  // namespace kyb_wom::testing
