/*
 * Exchanges text commands with HRD as binary frames and maps the Rig operations onto them. A
 * command passes from checked or a query through cmd, which adds the radio's context, to raw,
 * which writes one frame and reads one reply before returning, so replies stay paired with
 * requests. The helpers convert between UTF-8 and UTF-16LE and interpret lists and reply codes.
 * connect must set the context, transmit button and mode list before the other operations can
 * address the radio properly.
 */
#include "cat/hrd_link.hpp"

#include <algorithm>
#include <array>

#include "util/utf8.hpp"

namespace kyb_wom::cat {

namespace {

constexpr std::uint32_t MAGIC_1 = 0x1234ABCD;
constexpr std::uint32_t MAGIC_2 = 0xABCD1234;
// Four 32-bit words: the frame length, the two magic numbers and a zero.
constexpr std::size_t HEADER = 16;

// Lowest byte first whatever the host's byte order: 0x1234ABCD is written as CD AB 34 12.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    // Goes from the highest byte down; the cast to unsigned char keeps bytes from 0x80 up from
    // being sign-extended into the result. The caller must supply four bytes from `at` on.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

void put_u16(std::string& out, char16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

// Blanks separate the words of a command, so a label containing one is sent with "~" to remain a
// single word.
std::string blanks_to_tilde(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '~');
    return text;
}

}  // namespace

std::string hrd_frame(std::string_view text) {
    std::string units;
    for (char32_t cp : util::code_points(text)) {
        // Code points above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
        // upper bits give 0xD83D and its lower ten bits 0xDE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            put_u16(units, static_cast<char16_t>(0xD800 + (cp >> 10)));
            put_u16(units, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put_u16(units, static_cast<char16_t>(cp));
        }
    }
    put_u16(units, 0);
    std::string frame;
    // The length counts the header and the closing 0 unit: "get radios" has 10 characters, so 11
    // units or 22 bytes, and the frame says 38.
    put_u32(frame, static_cast<std::uint32_t>(HEADER + units.size()));
    put_u32(frame, MAGIC_1);
    put_u32(frame, MAGIC_2);
    put_u32(frame, 0);
    return frame + units;
}

std::string hrd_payload_text(std::string_view payload) {
    std::string out;
    const std::string replacement = util::encode_utf8(0xFFFD);
    // Integer division drops an odd last byte, so `unit` does not read past the end.
    const std::size_t count = payload.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(payload[2 * i]) |
                                     (static_cast<unsigned char>(payload[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = unit(i);
        if (u == 0) break;
        // A high surrogate is joined with the next unit only if that is a low one, and the extra
        // increment skips the unit just used. A surrogate without its partner falls to the next
        // branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            out += util::encode_utf8(cp);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += replacement;
        } else {
            out += util::encode_utf8(u);
        }
    }
    return out;
}

util::Result<std::string> hrd_read(TcpStream& stream, Waiter& waiter) {
    // One deadline covers both reads, so a slow header leaves less time for the payload.
    const auto deadline = Clock::now() + HRD_REPLY_LIMIT;
    auto header = stream.read_exact_by(HEADER, deadline, waiter);
    if (!header) return util::Err{header.error()};
    const std::uint32_t length = get_u32(*header, 0);
    // The lower bound keeps `length - HEADER` from wrapping around to a huge size, and the upper
    // one limits what a bad header can make the link read.
    if (get_u32(*header, 4) != MAGIC_1 || length < HEADER || length > HRD_MAX_FRAME)
        return util::Err{"risposta HRD non valida"};
    auto payload = stream.read_exact_by(length - HEADER, deadline, waiter);
    if (!payload) return util::Err{payload.error()};
    return util::trim(hrd_payload_text(*payload));
}

// Exact names are tried over the whole list before a mere "TX" inside a label: with "TX EQ" ahead
// of "MOX", the result is "MOX". Case is ignored in the comparison, but the button's own spelling
// is returned for use in the command.
std::optional<std::string> hrd_tx_button(const std::vector<std::string>& buttons) {
    static constexpr std::array<std::string_view, 3> EXACT = {"MOX", "PTT", "TX"};
    auto it = std::find_if(buttons.begin(), buttons.end(), [](const std::string& b) {
        return std::find(EXACT.begin(), EXACT.end(), util::to_upper(b)) != EXACT.end();
    });
    if (it == buttons.end())
        it = std::find_if(buttons.begin(), buttons.end(),
                          [](const std::string& b) { return util::to_upper(b).find("TX") != std::string::npos; });
    if (it == buttons.end()) return std::nullopt;
    return blanks_to_tilde(*it);
}

std::int32_t hrd_reply_code(std::string_view reply) {
    return reply.empty() || util::to_lower(reply).starts_with("ok") ? DONE : 1;
}

// An empty reply makes one pass and gives an empty list, which connect relies on to detect that no
// radio is present.
std::vector<std::string> hrd_list(std::string_view reply) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = reply.find(',', start);
        std::string piece =
            util::trim(reply.substr(start, comma == std::string_view::npos ? reply.npos : comma - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

util::Result<std::string> HrdLink::raw(std::string_view text) {
    if (auto w = stream_.write_all(hrd_frame(text), waiter_); !w) return util::Err{w.error()};
    return hrd_read(stream_, waiter_);
}

util::Result<std::string> HrdLink::cmd(std::string_view text) {
    std::string full = context_;
    full += text;
    return raw(full);
}

util::Result<Opened> HrdLink::connect(std::string_view host, std::uint16_t port, Waiter& waiter) {
    auto stream = tcp(host, port, HRD_REPLY_LIMIT, waiter);
    if (!stream) return util::Err{stream.error()};
    auto link = std::make_unique<HrdLink>(std::move(stream.value()), waiter);
    // Sent with raw because the radio's number, and so the context, is not known yet.
    auto radios = link->raw("get radios");
    if (!radios) return util::Err{radios.error()};
    const auto list = hrd_list(*radios);
    if (list.empty()) return util::Err{"HRD non ha radio collegate in Rig Control"};
    std::string id = "1";
    std::string name = list.front();
    // The first radio listed is the one used. "2:IC-7300" gives id "2" and name "IC-7300"; an
    // entry without a colon keeps id "1" and is the name as a whole.
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        id = util::trim(std::string_view(name).substr(0, colon));
        name = util::trim(std::string_view(name).substr(colon + 1));
    }
    // Must come before the queries below, which go through cmd and would otherwise address radio
    // 1.
    link->context_ = "[" + id + "] ";
    // A radio without a button list or a mode list is still a radio: it only cannot be keyed or switched.
    auto buttons = link->cmd("get buttons");
    link->tx_button_ = hrd_tx_button(hrd_list(buttons ? *buttons : std::string()));
    auto modes = link->cmd("get dropdown-list {Mode}");
    link->modes_ = hrd_list(modes ? *modes : std::string());
    return Opened{std::move(link), "HRD · " + name};
}

util::Result<std::int32_t> HrdLink::checked(std::string_view text) {
    auto reply = cmd(text);
    if (!reply) return util::Err{reply.error()};
    return hrd_reply_code(*reply);
}

// The command carries both the name and its position in the mode list. With the modes LSB, USB and
// CW and USB chosen, it is "set dropdown Mode USB 1"; a name not in the list goes with 0.
util::Result<std::int32_t> HrdLink::set_mode(std::string_view wanted) {
    const std::string name = pick_mode(modes_, wanted);
    const auto at = std::find(modes_.begin(), modes_.end(), name);
    const std::size_t index = at == modes_.end() ? 0 : static_cast<std::size_t>(at - modes_.begin());
    return checked("set dropdown Mode " + blanks_to_tilde(name) + " " + std::to_string(index));
}

util::Result<std::optional<std::uint64_t>> HrdLink::get_freq() {
    auto reply = cmd("get frequency");
    if (!reply) return util::Err{reply.error()};
    return parse_hz(*reply);
}

util::Result<std::string> HrdLink::get_mode() {
    auto reply = cmd("get dropdown-text {Mode}");
    if (!reply) return util::Err{reply.error()};
    // Text up to the first colon is a label: "Mode: USB" gives "USB". A reply without a colon is
    // the mode itself.
    const auto colon = reply->find(':');
    if (colon == std::string::npos) return std::move(reply.value());
    return util::trim(std::string_view(*reply).substr(colon + 1));
}

util::Result<std::int32_t> HrdLink::command(const CatCmd& cmd) {
    struct Visit {
        HrdLink& link;
        util::Result<std::int32_t> operator()(const cmd::Freq& c) {
            return link.checked("set frequency-hz " + std::to_string(c.hz));
        }
        util::Result<std::int32_t> operator()(const cmd::Mode& c) { return link.set_mode(c.text); }
        util::Result<std::int32_t> operator()(const cmd::Ptt& c) {
            // Without a transmit button nothing is sent, and the caller gets this separate code
            // instead of a refusal.
            if (!link.tx_button_) return NO_TX_BUTTON;
            return link.checked("set button-select " + *link.tx_button_ + (c.on ? " 1" : " 0"));
        }
        // HRD takes no split instruction: the transmit frequency is set by retuning.
        util::Result<std::int32_t> operator()(const cmd::Split&) { return DONE; }
        util::Result<std::int32_t> operator()(const cmd::Stop&) { return DONE; }
    };
    return std::visit(Visit{*this}, cmd);
}

// Releases the transmitter through the same button that keys it. Without a button this link cannot
// have keyed the radio, so there is nothing to undo.
util::Status HrdLink::close() {
    if (!tx_button_) return util::ok_status();
    auto code = command(cmd::Ptt{false});
    if (!code) return util::Err{code.error()};
    if (*code != DONE) return util::Err{"HRD ha rifiutato il PTT spento"};
    return util::ok_status();
}

}  // namespace kyb_wom::cat
