// VBAN source texts and packets. A VBAN audio packet is a 28-byte header ("VBAN", rate index and
// sub-protocol, samples per frame, channels, data type and codec, 16-byte stream name, frame counter)
// followed by interleaved little-endian samples.

#include <fmt/format.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "audio/audio.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::audio {

namespace {

constexpr std::string_view kPrefix = "VBAN:";
constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kNameSize = 16;

// Indexed by the header's rate byte, so the order is fixed by the protocol: 3 is 48000 Hz, 16 is
// 44100 Hz.
constexpr std::array<std::uint32_t, 21> kRates = {6000,  12000, 24000, 48000, 96000,  192000, 384000,
                                                  8000,  16000, 32000, 64000, 128000, 256000, 512000,
                                                  11025, 22050, 44100, 88200, 176400, 352800, 705600};

// Bytes per sample of each data type; 0 for the types this receiver does not take.
constexpr std::array<std::size_t, 8> kSampleBytes = {1, 2, 3, 4, 4, 8, 0, 0};

// std::from_chars takes no plus sign, so one is removed first. The whole text must be digits:
// "+6980" gives 6980, while "6980x", an empty text and 70000 give nothing. Port 0 is accepted.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// `bytes` must be at most 4, or the shift would exceed the 32-bit result. The bytes 34 12 (hex)
// give 0x1234.
std::uint32_t read_le(const std::byte* p, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// Callers must have ruled out types 6 and 7, as vban_parse does through their zero size; the
// default branch therefore means type 5, a 64-bit double.
float to_float(const std::byte* p, unsigned type) {
    switch (type) {
        case 0:
            // Unsigned with its midpoint at 128: 0 becomes -1, 128 becomes 0 and 255 about 0.992.
            return (static_cast<float>(std::to_integer<std::uint8_t>(p[0])) - 128.0f) / 128.0f;
        case 1:
            return static_cast<float>(static_cast<std::int16_t>(read_le(p, 2))) * 0x1p-15f;
        case 2:
            // Shifting the 24 bits to the top puts their sign bit at bit 31, so negative values
            // survive the cast: 0x800000 becomes -1.
            return static_cast<float>(static_cast<std::int32_t>(read_le(p, 3) << 8)) * 0x1p-31f;
        case 3:
            return static_cast<float>(static_cast<std::int32_t>(read_le(p, 4))) * 0x1p-31f;
        case 4:
            return std::bit_cast<float>(read_le(p, 4));
        default: {
            const std::uint64_t bits = read_le(p, 4) | (static_cast<std::uint64_t>(read_le(p + 4, 4)) << 32);
            return static_cast<float>(std::bit_cast<double>(bits));
        }
    }
}

// The name ends at the first zero byte, or fills the whole field when there is none.
std::string stream_name(std::span<const std::byte> field) {
    std::size_t len = 0;
    while (len < field.size() && field[len] != std::byte{0}) ++len;
    return util::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(field.data()), len));
}

}  // namespace

// Only the first colon after the prefix separates port and stream, so a stream name may contain
// colons itself. "VBAN:6980:Radio" gives port 6980 and "Radio"; "VBAN:6980" gives an empty stream,
// which the receiver takes as any.
std::optional<VbanTarget> vban_target(std::string_view source) {
    if (source.size() <= 4 || !source.starts_with(kPrefix)) return std::nullopt;
    const std::string_view rest = source.substr(kPrefix.size());
    const std::size_t colon = rest.find(':');
    const std::string port_part = util::trim(rest.substr(0, colon));
    const std::string stream = colon == std::string_view::npos ? std::string() : util::trim(rest.substr(colon + 1));
    const auto port = parse_port(port_part);
    if (!port) return std::nullopt;
    return VbanTarget{*port, stream};
}

// Writes the form that vban_target reads back to the same port and trimmed stream.
std::string vban_device(std::uint16_t port, std::string_view stream) {
    const std::string name = util::trim(stream);
    return name.empty() ? fmt::format("VBAN:{}", port) : fmt::format("VBAN:{}:{}", port, name);
}

std::string device_label(std::string_view source) {
    const auto target = vban_target(source);
    if (!target) return std::string(source);
    if (target->stream.empty()) return fmt::format("Rete VBAN (porta {})", target->port);
    return fmt::format("Rete VBAN \"{}\" (porta {})", target->stream, target->port);
}

// The size check comes first because the header bytes are then read without further checks.
std::optional<VbanPacket> vban_parse(std::span<const std::byte> packet) {
    if (packet.size() < kHeaderSize || std::memcmp(packet.data(), "VBAN", 4) != 0) return std::nullopt;
    // The byte is compared whole: its upper three bits hold the sub-protocol, so any value but 0
    // there makes it at least 32, beyond the 21 known rates.
    const auto rate_byte = std::to_integer<unsigned>(packet[4]);
    const auto format_byte = std::to_integer<unsigned>(packet[7]);
    // Sub-protocol 0 (audio) and a known rate index; codec 0 (PCM); bit 3 of the format byte is reserved.
    if (rate_byte >= kRates.size() || format_byte > 15) return std::nullopt;
    const unsigned type = format_byte & 0x07;
    const std::size_t bytes = kSampleBytes[type];
    if (bytes == 0) return std::nullopt;

    VbanPacket out;
    out.name = stream_name(packet.subspan(8, kNameSize));
    // The header stores the channel count less one, so 0 means mono and the result is never 0.
    out.channels = std::to_integer<unsigned>(packet[6]) + 1;
    out.rate = kRates[rate_byte];
    const auto payload = packet.subspan(kHeaderSize);
    // The count comes from the payload length, not from the header's samples-per-frame byte, so
    // reads stay inside the packet. 1024 bytes of 16-bit samples give 512; a trailing partial
    // sample is dropped.
    const std::size_t count = payload.size() / bytes;
    out.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) out.samples[i] = to_float(payload.data() + i * bytes, type);
    return out;
}

}  // namespace kyb_wom::audio
