// WSJT-X datagrams come from the network: whatever arrives, reading it stays inside the bytes received.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "udp/message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyb_wom;
    const auto bytes = std::as_bytes(std::span(data, size));
    const auto header = udp::read_header(bytes);
    if (!header) return 0;
    if (header->body > size || header->id.size() > size * 3) __builtin_trap();
    if (auto request = udp::read_request(bytes, *header)) {
        // Texts read from the datagram are never longer than what came (invalid bytes widen to 3 bytes each).
        if (const auto* r = std::get_if<udp::Reply>(&*request); r && r->message.size() > size * 3) __builtin_trap();
        if (const auto* f = std::get_if<udp::FreeText>(&*request); f && f->text.size() > size * 3) __builtin_trap();
    }
    return 0;
}
