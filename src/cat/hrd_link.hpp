#pragma once
// The link to HRD's IP server: one text command per length-prefixed UTF-16 frame, one reply frame each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cat/rig.hpp"
#include "cat/tcp.hpp"

namespace kyb_wom::cat {

inline constexpr auto HRD_REPLY_LIMIT = std::chrono::seconds(3);
// Largest reply frame taken, header included.
inline constexpr std::uint32_t HRD_MAX_FRAME = 1000000;

class HrdLink : public Rig {
public:
    HrdLink(TcpStream stream, Waiter& waiter) : stream_(std::move(stream)), waiter_(waiter) {}

    // Connects, learns the radio to address, its transmit button and its mode list.
    static util::Result<Opened> connect(std::string_view host, std::uint16_t port, Waiter& waiter);

    util::Result<std::optional<std::uint64_t>> get_freq() override;
    util::Result<std::string> get_mode() override;
    util::Result<std::int32_t> command(const CatCmd& cmd) override;
    util::Status close() override;

    // One frame with `text` as it is; the trimmed reply.
    util::Result<std::string> raw(std::string_view text);
    // `raw` of the radio's context followed by `text`.
    util::Result<std::string> cmd(std::string_view text);

    const std::string& context() const { return context_; }
    const std::vector<std::string>& modes() const { return modes_; }
    const std::optional<std::string>& tx_button() const { return tx_button_; }

private:
    util::Result<std::int32_t> checked(std::string_view text);
    util::Result<std::int32_t> set_mode(std::string_view wanted);

    TcpStream stream_;
    Waiter& waiter_;
    std::string context_ = "[1] ";
    std::vector<std::string> modes_;
    std::optional<std::string> tx_button_;
};

// The request frame of `text`: header, UTF-16LE units, one 0 unit.
std::string hrd_frame(std::string_view text);
// Reads one reply frame, header and payload within one limit of 3 s; its text, trimmed.
util::Result<std::string> hrd_read(TcpStream& stream, Waiter& waiter);
// The text of a reply payload: 16-bit units up to the first 0 unit, invalid sequences as U+FFFD.
std::string hrd_payload_text(std::string_view payload);
// The button that keys the transmitter, blanks as "~"; nothing when the radio offers none.
std::optional<std::string> hrd_tx_button(const std::vector<std::string>& buttons);
// 0 for a reply that says the command was done ("ok…" or nothing), else 1.
std::int32_t hrd_reply_code(std::string_view reply);
// The pieces of a comma-separated reply, trimmed, empty ones dropped.
std::vector<std::string> hrd_list(std::string_view reply);

}  // namespace kyb_wom::cat
