#pragma once
// A stand-in for DX Lab Commander's TCP server: whole commands cut out of the byte stream and recorded as sent,
// answers given by the test.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/byte_peer.hpp"

namespace kyb_wom::testing {

class DxPeer {
public:
    // The answer chunks to one command (its name); nothing sends nothing.
    using Answer = std::function<std::vector<std::string>(const std::string& name)>;

    explicit DxPeer(Answer answer)
        : answer_(std::move(answer)), peer_([this](std::string& pending) { return take(pending); }) {}

    std::uint16_t port() const { return peer_.port(); }
    int connections() const { return peer_.connections(); }
    BytePeer& bytes() { return peer_; }
    // Every whole command received, exactly as sent.
    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        commands_.clear();
    }

private:
    // The length of the field "<tag:n>" starting at `at`, and where its value begins; false when incomplete.
    static bool field(const std::string& s, std::size_t at, const std::string& tag, std::size_t& n,
                      std::size_t& value) {
        const std::string open = "<" + tag + ":";
        if (s.compare(at, open.size(), open) != 0) return false;
        const auto gt = s.find('>', at);
        if (gt == std::string::npos) return false;
        n = std::stoul(s.substr(at + open.size(), gt - at - open.size()));
        value = gt + 1;
        return s.size() >= value + n;
    }
    std::vector<std::string> take(std::string& pending) {
        std::vector<std::string> out;
        for (;;) {
            std::size_t n = 0, name_at = 0, m = 0, params_at = 0;
            if (!field(pending, 0, "command", n, name_at)) break;
            if (!field(pending, name_at + n, "parameters", m, params_at)) break;
            const std::string name = pending.substr(name_at, n);
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(pending.substr(0, params_at + m));
            }
            pending.erase(0, params_at + m);
            for (auto& chunk : answer_(name)) out.push_back(std::move(chunk));
        }
        return out;
    }

    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    BytePeer peer_;
};

// A plain Commander: 14074 kHz in USB.
inline std::vector<std::string> plain_dx(const std::string& name) {
    if (name == "CmdGetFreq") return {"<CmdFreq:9>14074.000"};
    if (name == "CmdSendMode") return {"<CmdMode:3>USB"};
    return {};
}

}  // namespace kyb_wom::testing
