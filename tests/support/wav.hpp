/*
 * Builds and parses RIFF/WAVE files wholly in memory: the writer assembles the complete file in
 * one string before a single write, and the reader loads the complete file and then walks its
 * chunks. Both go through the byte helpers in wav_detail, which fix the order as little-endian
 * whatever the host uses. The two scales differ slightly, 32767 when writing and 32768 when
 * reading, so a sample of 1.0 comes back as about 0.99997 and tests need a small tolerance.
 */
#pragma once
// 16-bit PCM mono WAV files for tests: write float samples (full scale ±1, clipped), read them back.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kyb_wom::testing {

namespace wav_detail {
inline void put_u16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
inline void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put_u16(out, static_cast<std::uint16_t>(v >> 16));
}
inline std::uint32_t get_u32(const std::string& in, std::size_t at) {
    // Each char passes through unsigned char first: where char is signed, a byte such as 0x80
    // would otherwise sign-extend and fill the higher bytes with ones.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(in[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + 3])) << 24;
}
inline std::uint16_t get_u16(const std::string& in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) | static_cast<unsigned char>(in[at + 1]) << 8);
}
}  // namespace wav_detail

// Writes `samples` (1.0 = full scale) as a 16-bit mono WAV file; true on success.
inline bool write_wav16(const std::filesystem::path& file, const std::vector<float>& samples, std::uint32_t rate) {
    using namespace wav_detail;
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + data_bytes);
    out += "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8
    // of the data header, then the samples. 100 samples give 236, in a file of 244 bytes.
    put_u32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, rate);
    // Bytes per second, followed by bytes per frame and bits per sample; at 48000 Hz this is
    // 96000.
    put_u32(out, rate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, data_bytes);
    for (float s : samples) {
        const float clipped = std::clamp(s, -1.0f, 1.0f);
        // Rounds to the nearest step, so -1.0 becomes -32767 and -32768 is not written. The cast
        // through int16_t keeps the two's complement bits: -1 is stored as FF FF.
        put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767.0f))));
    }
    std::ofstream f(file, std::ios::binary);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

struct Wav {
    std::uint32_t rate = 0;
    std::vector<float> samples;  // first channel, 1.0 = full scale
};

// Reads a 16-bit PCM WAV file (first channel); nothing when it is not one.
inline std::optional<Wav> read_wav16(const std::filesystem::path& file) {
    using namespace wav_detail;
    std::ifstream f(file, std::ios::binary);
    const std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string and ends here too.
    if (in.size() < 12 || in.compare(0, 4, "RIFF") != 0 || in.compare(8, 4, "WAVE") != 0) return std::nullopt;
    Wav wav;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    for (std::size_t at = 12; at + 8 <= in.size();) {
        const std::string id = in.substr(at, 4);
        const std::uint32_t size = get_u32(in, at + 4);
        const std::size_t body = at + 8;
        // A chunk claiming more bytes than the file holds is refused, which keeps the reads below
        // inside the string.
        if (body + size > in.size()) return std::nullopt;
        if (id == "fmt " && size >= 16) {
            if (get_u16(in, body) != 1) return std::nullopt;
            channels = get_u16(in, body + 2);
            wav.rate = get_u32(in, body + 4);
            bits = get_u16(in, body + 14);
        } else if (id == "data") {
            // The format chunk must come before the data. Zero channels must stop here, since a
            // frame of 0 bytes would keep the loop below from advancing.
            if (channels == 0 || bits != 16) return std::nullopt;
            const std::size_t frame = 2u * channels;
            // Steps by whole frames and takes the first two bytes of each: stereo moves 4 bytes at
            // a time, and an incomplete last frame is dropped.
            for (std::size_t i = body; i + frame <= body + size; i += frame) {
                wav.samples.push_back(static_cast<float>(static_cast<std::int16_t>(get_u16(in, i))) / 32768.0f);
            }
            return wav;
        }
        // Chunks start at even offsets, so an odd size is followed by one padding byte: a size of
        // 5 moves on by 6.
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

}  // namespace kyb_wom::testing
