/*
 * Turns the station's events into WSJT-X datagrams and received datagrams back into requests.
 * Outgoing messages start from Msg::create, which writes the header, and then append their fields
 * in wire order through chained calls. Incoming bytes go first through read_header, whose body
 * offset tells read_request where the fields of that type begin. The wire carries no field names
 * or tags, so writers and readers depend entirely on order and width. A Reader moves its position
 * as it goes, and a field that does not fit comes back absent.
 */
#include "udp/message.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::udp {

namespace {

// A starting capacity that spares small messages repeated reallocation; it is no limit, and longer
// texts grow the buffer.
constexpr std::size_t RESERVE = 256;
constexpr std::uint32_t NULL_TEXT = 0xFFFFFFFF;
// Same bits as NULL_TEXT but a different meaning: this one is a numeric field's value, not a text
// length.
constexpr std::uint32_t NO_CHANGE = 0xFFFFFFFF;
// Julian day number of 1 January 1970, added to days counted from the Unix epoch.
constexpr std::int64_t UNIX_EPOCH_JULIAN_DAY = 2440588;

template <typename U>
void put_be(std::vector<std::byte>& buf, U v) {
    // The shift is signed so that the loop can end below zero; a 32-bit value takes shifts 24, 16,
    // 8 and 0, highest byte first.
    for (int shift = static_cast<int>(sizeof(U) * 8) - 8; shift >= 0; shift -= 8) {
        buf.push_back(static_cast<std::byte>((v >> shift) & 0xff));
    }
}

}  // namespace

Msg Msg::create(std::uint32_t type, std::string_view id) {
    Msg m;
    m.buf_.reserve(RESERVE);
    m.u32(MAGIC).u32(SCHEMA).u32(type).utf8(id);
    return m;
}

Msg& Msg::u8(std::uint8_t v) {
    buf_.push_back(static_cast<std::byte>(v));
    return *this;
}
Msg& Msg::boolean(bool v) { return u8(v ? 1 : 0); }
Msg& Msg::u32(std::uint32_t v) {
    put_be(buf_, v);
    return *this;
}
// The cast keeps the two's complement bits, so -10 goes out as FF FF FF F6.
Msg& Msg::i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
Msg& Msg::u64(std::uint64_t v) {
    put_be(buf_, v);
    return *this;
}
Msg& Msg::i64(std::int64_t v) { return u64(static_cast<std::uint64_t>(v)); }
Msg& Msg::f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }

Msg& Msg::utf8(std::string_view text) {
    // The length prefix counts bytes, not characters, and empty text is written as a zero count
    // with nothing after it.
    u32(static_cast<std::uint32_t>(text.size()));
    for (char c : text) buf_.push_back(static_cast<std::byte>(c));
    return *this;
}

Msg& Msg::date_time(double t) {
    const JulianTime j = julian_time(t);
    return i64(j.day).u32(j.ms).u8(1);
}

JulianTime julian_time(double t) {
    const auto s = util::sat_cast<std::int64_t>(std::floor(t));
    // Floor division: times before 1970 belong to the day before.
    std::int64_t day = s / 86400;
    // Division truncates towards zero, so t = -0.5 gives s = -1 and day 0 at first; the step back
    // makes it day -1 with 86399500 ms, keeping ms from going negative.
    if (s % 86400 < 0) --day;
    const double ms = (t - static_cast<double>(day) * 86400.0) * 1000.0;
    return {day + UNIX_EPOCH_JULIAN_DAY, util::sat_cast<std::uint32_t>(ms)};
}

std::uint64_t mhz_to_hz(double mhz) { return util::sat_round<std::uint64_t>(mhz * 1e6); }

std::uint32_t audio_hz(float hz) { return util::sat_cast<std::uint32_t>(hz); }

std::uint32_t period_time_ms(std::uint64_t period, double period_len) {
    // Wraps at midnight: period 5761 of 15 s starts at 86415 s, which becomes 15 s and returns
    // 15000.
    double p = std::fmod(static_cast<double>(period) * period_len, 86400.0);
    if (p < 0) p += 86400.0;
    return util::sat_cast<std::uint32_t>(p * 1000.0);
}

Msg heartbeat_msg(std::string_view id, bool as_jtalert) {
    Msg m = Msg::create(HEARTBEAT, id);
    m.u32(3).utf8(as_jtalert ? "2.7.0" : "1.0.19").utf8("kyb-wom");
    return m;
}

Msg status_msg(std::string_view id, const StatusInfo& s) {
    Msg m = Msg::create(STATUS, id);
    // The mode goes out twice because the protocol has separate fields for the mode and the
    // transmit mode.
    m.u64(s.dial_hz).utf8(s.mode).utf8(s.dx_call).utf8(s.report).utf8(s.mode);
    m.boolean(s.tx_enabled).boolean(s.transmitting).boolean(s.decoding);
    m.u32(s.rx_df).u32(s.tx_df).utf8(s.de_call).utf8(s.de_grid).utf8(s.dx_grid);
    // Sub-mode, fast mode and frequency tolerance are sent as fixed fillers; they must stay, or
    // every later field would shift.
    m.boolean(s.watchdog).utf8("").boolean(false).u8(s.special_op).u32(0xFFFFFFFF).u32(s.tr_period);
    m.utf8("Default").utf8(s.tx_message);
    return m;
}

Msg decode_msg(std::string_view id, bool is_new, std::uint32_t time_ms, std::int32_t snr, double dt, std::uint32_t df,
               std::string_view marker, std::string_view text) {
    Msg m = Msg::create(DECODE, id);
    m.boolean(is_new).u32(time_ms).i32(snr).f64(dt).u32(df).utf8(marker).utf8(text).boolean(false).boolean(false);
    return m;
}

Msg qso_logged_msg(std::string_view id, const QsoLogged& q) {
    Msg m = Msg::create(QSO_LOGGED, id);
    // The end time comes before the start time on the wire. The two empty texts hold the places of
    // the operator call and the propagation mode.
    m.date_time(q.time_off).utf8(q.dx_call).utf8(q.dx_grid).u64(q.tx_hz).utf8(q.mode).utf8(q.rst_sent);
    m.utf8(q.rst_rcvd).utf8(q.power).utf8(q.comment).utf8(q.name).date_time(q.time_on).utf8("");
    m.utf8(q.my_call).utf8(q.my_grid).utf8(q.exch_sent).utf8(q.exch_rcvd).utf8("");
    return m;
}

Msg logged_adif_msg(std::string_view id, std::string_view record) {
    Msg m = Msg::create(LOGGED_ADIF, id);
    // The numbers in the ADIF tags are the byte lengths of their values (5 for "3.1.4", 7 for
    // "KYB-WOM"), so they must change together with the text.
    std::string text = "<adif_ver:5>3.1.4\n<programid:7>KYB-WOM\n<EOH>\n";
    text += record;
    m.utf8(text);
    return m;
}

Msg header_only_msg(std::uint32_t type, std::string_view id) { return Msg::create(type, id); }

// ---- reading ----

namespace {
template <typename U>
U get_be(std::span<const std::byte> d, std::size_t at) {
    U v = 0;
    // Does no bounds check, so callers test fits first. Bytes 08 BD read as a 16-bit value give
    // 0x08BD, or 2237.
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | std::to_integer<U>(d[at + i]));
    return v;
}
}  // namespace

std::optional<std::uint8_t> Reader::u8() {
    if (!fits(1)) return std::nullopt;
    return std::to_integer<std::uint8_t>(data_[pos_++]);
}

std::optional<bool> Reader::boolean() {
    auto v = u8();
    if (!v) return std::nullopt;
    return *v != 0;
}

std::optional<std::uint32_t> Reader::u32() {
    if (!fits(4)) return std::nullopt;
    const auto v = get_be<std::uint32_t>(data_, pos_);
    pos_ += 4;
    return v;
}

std::optional<std::int32_t> Reader::i32() {
    auto v = u32();
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<double> Reader::f64() {
    if (!fits(8)) return std::nullopt;
    const auto v = get_be<std::uint64_t>(data_, pos_);
    pos_ += 8;
    return std::bit_cast<double>(v);
}

std::optional<std::string> Reader::utf8() {
    auto count = u32();
    if (!count) return std::nullopt;
    // Must come before the size check, which would otherwise reject the marker as an impossibly
    // long text.
    if (*count == NULL_TEXT) return std::string();
    if (!fits(*count)) return std::nullopt;
    const std::string_view raw(reinterpret_cast<const char*>(data_.data() + pos_), *count);
    pos_ += *count;
    return util::sanitize_utf8(raw);
}

Reader::Colour Reader::qcolor() {
    Colour c;
    const auto spec = u8();
    std::array<std::uint16_t, 5> parts{};  // alpha, red, green, blue, padding
    if (!spec) return c;
    // All five parts are read even for an invalid colour, so that the position lands on the next
    // field.
    for (auto& p : parts) {
        if (!fits(2)) return c;
        p = get_be<std::uint16_t>(data_, pos_);
        pos_ += 2;
    }
    c.fits = true;
    if (*spec != 0) {
        // Keeps the high byte of each 16-bit channel, so 0x80FF becomes 0x80; alpha and padding
        // are dropped.
        c.rgb = Rgb{static_cast<std::uint8_t>(parts[1] >> 8), static_cast<std::uint8_t>(parts[2] >> 8),
                    static_cast<std::uint8_t>(parts[3] >> 8)};
    }
    return c;
}

std::optional<Header> read_header(std::span<const std::byte> data) {
    if (data.size() < 12) return std::nullopt;
    Reader r(data);
    if (r.u32() != MAGIC) return std::nullopt;
    r.u32();  // schema: any is read as schema 2
    Header h;
    // The size check above covers magic, schema and type at four bytes each, so this read cannot
    // come back empty.
    h.type = *r.u32();
    auto id = r.utf8();
    if (!id) return std::nullopt;
    h.id = std::move(*id);
    h.body = r.pos();
    return h;
}

namespace {

std::optional<Request> read_reply(Reader& r) {
    Reply q;
    // Each field is read in its own statement to fix the order; one check afterwards suffices,
    // since a reply is accepted only when all six are present.
    auto t = r.u32();
    auto snr = r.i32();
    auto dt = r.f64();
    auto df = r.u32();
    auto mode = r.utf8();
    auto message = r.utf8();
    if (!t || !snr || !dt || !df || !mode || !message) return std::nullopt;
    q.time_ms = *t;
    q.snr = *snr;
    q.dt = *dt;
    q.df = *df;
    q.mode = std::move(*mode);
    q.message = std::move(*message);
    return q;
}

std::optional<Request> read_highlight(Reader& r) {
    auto call = r.utf8();
    if (!call) return std::nullopt;
    HighlightCallsign h;
    h.call = std::move(*call);
    // A missing colour and an invalid one both end up empty here, so a message cut after the call
    // still yields a request.
    h.background = r.qcolor().rgb;
    h.foreground = r.qcolor().rgb;
    h.highlight_last = r.boolean().value_or(false);
    return h;
}

std::optional<Request> read_configure(Reader& r) {
    auto mode = r.utf8();
    if (!mode) return std::nullopt;
    Configure c;
    c.mode = std::move(*mode);
    // These results are discarded, but the reads are needed to move past the fields to the ones
    // used below.
    r.u32();      // frequency tolerance
    r.utf8();     // sub-mode
    r.boolean();  // fast mode
    r.u32();      // T/R period
    // An absent field and the no-change value both leave rx_df empty.
    if (auto df = r.u32(); df && *df != NO_CHANGE) c.rx_df = *df;
    c.dx_call = r.utf8().value_or("");
    c.dx_grid = r.utf8().value_or("");
    c.generate = r.boolean().value_or(false);
    return c;
}

}  // namespace

std::optional<Request> read_request(std::span<const std::byte> data, const Header& header) {
    // The header must come from the same datagram, because its body is an offset into these bytes.
    Reader r(data, header.body);
    switch (header.type) {
        case CLEAR:
            // Without a window byte the request takes 2, the same default as the Clear type.
            return Clear{r.u8().value_or(2)};
        case REPLY:
            return read_reply(r);
        case REPLAY:
            return Replay{};
        case HALT_TX:
            return HaltTx{r.boolean().value_or(false)};
        case FREE_TEXT: {
            auto text = r.utf8();
            if (!text) return std::nullopt;
            return FreeText{std::move(*text), r.boolean().value_or(false)};
        }
        case LOCATION: {
            auto loc = r.utf8();
            if (!loc) return std::nullopt;
            return Location{std::move(*loc)};
        }
        case HIGHLIGHT_CALLSIGN:
            return read_highlight(r);
        case CONFIGURE:
            return read_configure(r);
        // Types that carry no request, such as another program's heartbeat, end here; the link's
        // poll has already counted them as received.
        default:
            return std::nullopt;
    }
}

}  // namespace kyb_wom::udp
