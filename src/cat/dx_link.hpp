#pragma once
// The link to DX Lab Commander: tagged text commands sent without waiting, tagged answers to the two queries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cat/rig.hpp"
#include "cat/tcp.hpp"

namespace kyb_wom::cat {

inline constexpr auto DX_READ_LIMIT = std::chrono::milliseconds(250);
inline constexpr auto DX_QUERY_LIMIT = std::chrono::seconds(3);
// Most of the server's text kept while looking for an answer; older bytes are dropped first.
inline constexpr std::size_t DX_BUFFER_LIMIT = 64 * 1024;

class DxLink : public Rig {
public:
    DxLink(TcpStream stream, Waiter& waiter) : stream_(std::move(stream)), waiter_(waiter) {}

    // Connects and asks for the frequency once: a Commander that never answers is no link.
    static util::Result<Opened> open(std::string_view host, std::uint16_t port, Waiter& waiter);

    util::Result<std::optional<std::uint64_t>> get_freq() override;
    util::Result<std::string> get_mode() override;
    util::Result<std::int32_t> command(const CatCmd& cmd) override;
    util::Status close() override;

    // Writes one command.
    util::Status send(std::string_view name, std::string_view params);
    // Sends `name` without parameters; the value of the first answer field tagged `tag`.
    util::Result<std::string> query(std::string_view name, std::string_view tag);

private:
    TcpStream stream_;
    Waiter& waiter_;
    std::string buf_;
    std::string mode_;
};

// "<name:length>value", the length in bytes.
std::string dx_field(std::string_view name, std::string_view value);
// One whole command: the name and the parameters, each as a field.
std::string dx_command(std::string_view name, std::string_view params);
// Hz as kHz with exactly three decimals ("14074.000").
std::string dx_khz(std::uint64_t hz);
// The value of the first complete field tagged `tag` in `text`, or nothing yet.
std::optional<std::string> dx_find(std::string_view text, std::string_view tag);
// A frequency answer in kHz, thousands separators and a decimal comma or point allowed, as Hz.
std::optional<std::uint64_t> parse_khz(std::string_view value);

}  // namespace kyb_wom::cat
