/*
 * Controls a radio through DX Lab Commander over TCP, with text fields of the form
 * <name:length>value. Commands are written without waiting for an answer, while queries collect
 * incoming text in `buf_` until the wanted field is complete or a deadline passes. Opening a link
 * requires one answered frequency query, and closing it sends the receive command.
 */
#include "cat/dx_link.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

// The length counts bytes, not characters: "off" under the name "1" becomes "<1:3>off".
std::string dx_field(std::string_view name, std::string_view value) {
    return fmt::format("<{}:{}>{}", name, value.size(), value);
}

// `params` may itself be a run of dx_field results; the outer length then covers their tags too.
// Without parameters, CmdTX becomes "<command:5>CmdTX<parameters:0>".
std::string dx_command(std::string_view name, std::string_view params) {
    return dx_field("command", name) + dx_field("parameters", params);
}

// The remainder is padded to three digits, or 14074050 Hz would read 14074.50 instead of
// 14074.050.
std::string dx_khz(std::uint64_t hz) { return fmt::format("{}.{:03}", hz / 1000, hz % 1000); }

// Nothing is returned for a field that is absent, malformed or still incomplete, so query can
// simply try again after each read. The tag match is case-sensitive.
std::optional<std::string> dx_find(std::string_view text, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ":";
    const auto at = text.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    const auto gt = text.find('>', at + open.size());
    if (gt == std::string_view::npos) return std::nullopt;
    std::string length = util::trim(text.substr(at + open.size(), gt - at - open.size()));
    std::string_view digits = length;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const std::string_view rest = text.substr(gt + 1);
    // The value has not fully arrived: "<CmdFreq:9>14074" still lacks four bytes.
    if (rest.size() < n) return std::nullopt;
    return std::string(rest.substr(0, n));
}

// The last comma or point is taken as the decimal mark and every other non-digit is dropped, so
// "14.074,500" and "14,074.500" both give 14074500 Hz.
std::optional<std::uint64_t> parse_khz(std::string_view value) {
    const auto sep = value.find_last_of(",.");
    std::string number;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i == sep)
            number.push_back('.');
        else if (value[i] >= '0' && value[i] <= '9')
            number.push_back(value[i]);
    }
    if (number.empty()) return std::nullopt;
    char* end = nullptr;
    const double khz = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || !std::isfinite(khz * 1000.0)) return std::nullopt;
    return util::sat_cast<std::uint64_t>(std::round(khz * 1000.0));
}

util::Status DxLink::send(std::string_view name, std::string_view params) {
    return stream_.write_all(dx_command(name, params), waiter_);
}

// Text left in `buf_` by an earlier query is dropped before sending, so it cannot pass for this
// answer.
util::Result<std::string> DxLink::query(std::string_view name, std::string_view tag) {
    buf_.clear();
    if (auto w = send(name, ""); !w) return util::Err{w.error()};
    // One deadline covers the whole query, so a steady flow of other text cannot prolong it. The
    // buffer is searched before the clock is checked, so an answer in the last read still counts.
    const auto deadline = Clock::now() + DX_QUERY_LIMIT;
    for (;;) {
        if (auto value = dx_find(buf_, tag)) {
            buf_.clear();
            return util::sanitize_utf8(*value);
        }
        if (Clock::now() >= deadline) return util::Err{"Commander non risponde"};
        // Each read waits at most 250 ms, but what has already arrived is taken at once.
        auto got = stream_.read_some(std::min(deadline, Clock::now() + DX_READ_LIMIT), waiter_);
        if (!got) return util::Err{got.error()};
        buf_ += *got;
        // Drops the oldest bytes, since the awaited answer arrives at the end.
        if (buf_.size() > DX_BUFFER_LIMIT) buf_.erase(0, buf_.size() - DX_BUFFER_LIMIT);
    }
}

util::Result<Opened> DxLink::open(std::string_view host, std::uint16_t port, Waiter& waiter) {
    auto stream = tcp(host, port, DX_READ_LIMIT, waiter);
    if (!stream) return util::Err{stream.error()};
    auto link = std::make_unique<DxLink>(std::move(stream.value()), waiter);
    if (auto probe = link->query("CmdGetFreq", "CmdFreq"); !probe) return util::Err{probe.error()};
    return Opened{std::move(link), "DX Lab Commander"};
}

// A reply that is not a number is a success without a value; an error means the query itself
// failed.
util::Result<std::optional<std::uint64_t>> DxLink::get_freq() {
    auto value = query("CmdGetFreq", "CmdFreq");
    if (!value) return util::Err{value.error()};
    return parse_khz(*value);
}

util::Result<std::string> DxLink::get_mode() {
    // A mode that does not come keeps the last one read: the frequency query already tells whether the link works.
    if (auto value = query("CmdSendMode", "CmdMode")) mode_ = util::trim(*value);
    return mode_;
}

// DONE means the command was written to the stream, not that the radio has carried it out.
util::Result<std::int32_t> DxLink::command(const CatCmd& cmd) {
    struct Visit {
        DxLink& link;
        util::Status operator()(const cmd::Freq& c) {
            return link.send("CmdSetFreq", dx_field("xcvrfreq", dx_khz(c.hz)) + dx_field("SuppressDual", "Y"));
        }
        util::Status operator()(const cmd::Mode& c) {
            // Only two modes are ever sent: a text that is_data does not accept becomes USB,
            // whatever it says.
            return link.send("CmdSetMode", dx_field("1", is_data(c.text) ? "DATA-U" : "USB"));
        }
        util::Status operator()(const cmd::Ptt& c) { return link.send(c.on ? "CmdTX" : "CmdRX", ""); }
        // Switching split on sends the transmit frequency along; switching it off needs none.
        util::Status operator()(const cmd::Split& c) {
            if (!c.on) return link.send("CmdSplit", dx_field("1", "off"));
            return link.send("CmdQSXSplit", dx_field("xcvrfreq", dx_khz(c.tx_hz)) + dx_field("SuppressDual", "Y"));
        }
        util::Status operator()(const cmd::Stop&) { return util::ok_status(); }
    };
    auto sent = std::visit(Visit{*this}, cmd);
    if (!sent) return util::Err{sent.error()};
    return DONE;
}

// Sends the receive command so that closing the link does not leave the radio transmitting.
util::Status DxLink::close() { return send("CmdRX", ""); }

}  // namespace kyb_wom::cat
