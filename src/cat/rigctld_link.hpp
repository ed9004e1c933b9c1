#pragma once
// The link to hamlib's rigctld: one text line per request, answers read line by line.

#include <string>

#include "cat/rig.hpp"
#include "cat/tcp.hpp"

namespace kyb_wom::cat {

inline constexpr auto ANSWER_LIMIT = std::chrono::seconds(3);

class Link : public Rig {
public:
    Link(TcpStream stream, std::string ptt_cmd, Waiter& waiter)
        : stream_(std::move(stream)), ptt_cmd_(std::move(ptt_cmd)), waiter_(waiter) {}

    // Connects to the rigctld of the settings and reads the frequency once: a rigctld that accepts connections
    // but cannot reach its radio never answers, and that is no link.
    static util::Result<Opened> open(const CatConfig& config, Waiter& waiter);

    util::Result<std::optional<std::uint64_t>> get_freq() override;
    util::Result<std::string> get_mode() override;
    util::Result<std::int32_t> command(const CatCmd& cmd) override;
    util::Status close() override;

    // Sends one command line and reads its report code ("RPRT n"; anything else is -1).
    util::Result<std::int32_t> set(const std::string& text);
    // One answer line, trimmed.
    util::Result<std::string> line();

    const std::string& ptt_cmd() const { return ptt_cmd_; }

private:
    util::Result<std::int32_t> ptt_on();
    util::Result<std::int32_t> split_on(std::uint64_t tx_hz);

    TcpStream stream_;
    std::string ptt_cmd_;
    Waiter& waiter_;
};

// "T 1", "T 2" or "T 3" by PTT method and transmit audio source.
std::string ptt_command(const CatConfig& config);
// The report code of one answer line.
std::int32_t report_code(std::string_view line);

}  // namespace kyb_wom::cat
