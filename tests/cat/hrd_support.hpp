#pragma once
// A stand-in for HRD's IP server: request frames decoded (ASCII texts), replies built here byte by byte, so
// that a test can also send frames HRD would never send.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_peer.hpp"

namespace kyb_wom::testing {

inline void le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A reply frame; `length` and `magic` replace the true header words when given.
inline std::string hrd_reply(const std::string& text, std::optional<std::uint32_t> length = {},
                             std::uint32_t magic = 0x1234ABCD) {
    std::string units;
    for (char c : text) {
        units.push_back(c);
        units.push_back('\0');
    }
    units += std::string(2, '\0');
    std::string frame;
    le32(frame, length.value_or(static_cast<std::uint32_t>(16 + units.size())));
    le32(frame, magic);
    le32(frame, 0xABCD1234);
    le32(frame, 0);
    return frame + units;
}

class HrdPeer {
public:
    // The reply chunks to one request text; nothing sends nothing.
    using Answer = std::function<std::vector<std::string>(const std::string& text)>;

    explicit HrdPeer(Answer answer, std::chrono::milliseconds chunk_pause = std::chrono::milliseconds(30))
        : answer_(std::move(answer)), peer_([this](std::string& pending) { return take(pending); }, chunk_pause) {}

    std::uint16_t port() const { return peer_.port(); }
    int connections() const { return peer_.connections(); }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::vector<std::uint32_t> lengths() const {
        std::lock_guard lock(mutex_);
        return lengths_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        texts_.clear();
        lengths_.clear();
    }
    BytePeer& bytes() { return peer_; }

private:
    std::vector<std::string> take(std::string& pending) {
        std::vector<std::string> out;
        while (pending.size() >= 16) {
            std::uint32_t length = 0;
            for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(pending[i]);
            if (pending.size() < length) break;
            std::string text;
            for (std::size_t i = 16; i + 1 < length; i += 2)
                if (pending[i] != '\0') text.push_back(pending[i]);
            pending.erase(0, length);
            {
                std::lock_guard lock(mutex_);
                texts_.push_back(text);
                lengths_.push_back(length);
            }
            for (auto& chunk : answer_(text)) out.push_back(std::move(chunk));
        }
        return out;
    }

    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<std::uint32_t> lengths_;
    BytePeer peer_;
};

// A plain radio: one IC-7300, a TX button, four modes; every set command "OK".
inline std::vector<std::string> plain_hrd(const std::string& text, std::uint64_t hz = 14074000,
                                          const std::string& mode = "USB") {
    if (text == "get radios") return {hrd_reply("1:IC-7300")};
    if (text.ends_with("get buttons")) return {hrd_reply("Tune, TX, Split")};
    if (text.ends_with("get dropdown-list {Mode}")) return {hrd_reply("USB, LSB, PKT-U, DATA")};
    if (text.ends_with("get frequency")) return {hrd_reply(std::to_string(hz))};
    if (text.ends_with("get dropdown-text {Mode}")) return {hrd_reply("Mode: " + mode)};
    return {hrd_reply("OK")};
}

}  // namespace kyb_wom::testing
