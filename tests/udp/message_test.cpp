// The bytes of the WSJT-X messages: what the station writes, and how a datagram is read into a request.
#include "udp/message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kyb_wom::udp {
namespace {

// The span owns no bytes, so the Msg has to outlive it.
std::span<const std::byte> span_of(const Msg& m) { return m.bytes(); }

// The version text goes with the flag: true gives "2.7.0", false "1.0.19". The id travels in the
// header, so the body starts straight at the number 3.
TEST(UdpMessage, HeartbeatVersionFollowsTheJtalertId) {
    for (bool as_jtalert : {true, false}) {
        const Msg m = heartbeat_msg(as_jtalert ? "WSJT-X - KYB-WOM" : "KYB-WOM", as_jtalert);
        auto h = read_header(span_of(m));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->type, HEARTBEAT);
        // The reader gets the whole datagram and starts at the body offset, so pos() counts from
        // the first header byte. That is why the last check can compare it with the full size: an
        // extra field would leave the two unequal.
        Reader r(m.bytes(), h->body);
        EXPECT_EQ(r.u32(), 3u);
        EXPECT_EQ(r.utf8(), as_jtalert ? "2.7.0" : "1.0.19");
        EXPECT_EQ(r.utf8(), "kyb-wom");
        EXPECT_EQ(r.pos(), m.bytes().size());
    }
}

// Fields carry no tags, so the reads must follow the written order; a field dropped, added or
// resized shifts the values after it. Different numbers such as 1234 and 1500 make a swap visible.
TEST(UdpMessage, StatusLayout) {
    StatusInfo s;
    s.dial_hz = 14080000;
    s.mode = "FT4";
    s.dx_call = "QX7TR";
    s.report = "-05";
    s.tx_enabled = true;
    s.rx_df = 1234;
    s.tx_df = 1500;
    s.de_call = "q1kmn ";
    s.de_grid = "JN35";
    s.dx_grid = "JO62";
    s.special_op = 6;
    s.tr_period = 8;
    s.tx_message = "QX7TR Q1KMN JN35";
    const Msg m = status_msg("KYB-WOM", s);
    auto h = read_header(span_of(m));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->id, "KYB-WOM");
    Reader r(m.bytes(), h->body);
    EXPECT_EQ(r.u32(), 0u);  // high half of the u64 dial frequency
    EXPECT_EQ(r.u32(), 14080000u);
    EXPECT_EQ(r.utf8(), "FT4");
    EXPECT_EQ(r.utf8(), "QX7TR");
    EXPECT_EQ(r.utf8(), "-05");
    EXPECT_EQ(r.utf8(), "FT4");
    EXPECT_EQ(r.boolean(), true);
    EXPECT_EQ(r.boolean(), false);
    EXPECT_EQ(r.boolean(), false);
    EXPECT_EQ(r.u32(), 1234u);
    EXPECT_EQ(r.u32(), 1500u);
    // The station's call goes out as given: lower case and trailing space survive.
    EXPECT_EQ(r.utf8(), "q1kmn ");
    EXPECT_EQ(r.utf8(), "JN35");
    EXPECT_EQ(r.utf8(), "JO62");
    EXPECT_EQ(r.boolean(), false);
    EXPECT_EQ(r.u32(), 0u);  // sub-mode: count 0
    EXPECT_EQ(r.boolean(), false);
    EXPECT_EQ(r.u8(), 6);
    // The test sets no value for this number, and it goes out as all ones; the 8 after it is
    // tr_period.
    EXPECT_EQ(r.u32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.u32(), 8u);
    EXPECT_EQ(r.utf8(), "Default");
    EXPECT_EQ(r.utf8(), "QX7TR Q1KMN JN35");
    EXPECT_EQ(r.pos(), m.bytes().size());
}

// Times wrap within a day: 57599 periods of 15 s are 863985 s, and taking off nine days of 86400 s
// leaves 86385 s.
TEST(UdpMessage, Conversions) {
    EXPECT_EQ(period_time_ms(57600, 15.0), 0u);  // 864000 s: a midnight
    EXPECT_EQ(period_time_ms(57599, 15.0), 86385000u);
    EXPECT_EQ(period_time_ms(3, 7.5), 22500u);
    EXPECT_EQ(julian_time(0.5).day, 2440588);
    EXPECT_EQ(julian_time(0.5).ms, 500u);
    // The day is rounded down, not toward zero: half a second before the Unix epoch lies 86399.5 s
    // into the previous day.
    EXPECT_EQ(julian_time(-0.5).day, 2440587);
    EXPECT_EQ(julian_time(-0.5).ms, 86399500u);
    EXPECT_EQ(julian_time(86400.0 * 2 + 1.25).ms, 1250u);
    EXPECT_EQ(mhz_to_hz(14.075512), 14075512u);
    // Negative input and NaN give 0, and a value too large gives the type's maximum; a plain cast
    // of such doubles would be undefined.
    EXPECT_EQ(mhz_to_hz(-1.0), 0u);
    EXPECT_EQ(mhz_to_hz(std::nan("")), 0u);
    EXPECT_EQ(mhz_to_hz(1e300), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(audio_hz(1499.9f), 1499u);
    EXPECT_EQ(audio_hz(-3.0f), 0u);
    EXPECT_EQ(audio_hz(5e9f), 4294967295u);
}

TEST(UdpMessage, QsoLoggedCarriesBothTimesAndTheStation) {
    QsoLogged q;
    // The two times lie half a second either side of the epoch, so they fall on different Julian
    // days and a mix-up shows. The end time is written first, the start time after the texts.
    q.time_off = 0.5;
    q.time_on = -0.5;
    q.dx_call = "QX7TR";
    q.tx_hz = 14075512;
    q.my_call = "Q1KMN";
    const Msg m = qso_logged_msg("KYB-WOM", q);
    auto h = read_header(span_of(m));
    Reader r(m.bytes(), h->body);
    EXPECT_EQ(r.u32(), 0u);  // Julian day 2440588: high half
    EXPECT_EQ(r.u32(), 2440588u);
    EXPECT_EQ(r.u32(), 500u);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.utf8(), "QX7TR");
    EXPECT_EQ(r.utf8(), "");
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 14075512u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.utf8(), "");  // mode, reports, power, comment, name
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 2440587u);
    EXPECT_EQ(r.u32(), 86399500u);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.utf8(), "");  // operator
    EXPECT_EQ(r.utf8(), "Q1KMN");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.utf8(), "");
    EXPECT_EQ(r.pos(), m.bytes().size());
}

// Each ADIF tag states the length of its value, 5 for "3.1.4" and 7 for "KYB-WOM". The record
// follows the header unaltered.
TEST(UdpMessage, LoggedAdifHasTheShortHeader) {
    const Msg m = logged_adif_msg("KYB-WOM", "<CALL:5>QX7TR <EOR>");
    Reader r(m.bytes(), read_header(span_of(m))->body);
    EXPECT_EQ(r.utf8(), "<adif_ver:5>3.1.4\n<programid:7>KYB-WOM\n<EOH>\n<CALL:5>QX7TR <EOR>");
}

// ---- reading requests ----

Msg request(std::uint32_t type) { return Msg::create(type, "JTAlert"); }

// An empty result can mean a bad header or a refused body, so tests about the header itself call
// read_header directly.
std::optional<Request> parse(const std::vector<std::byte>& bytes) {
    auto h = read_header(bytes);
    if (!h) return std::nullopt;
    return read_request(bytes, *h);
}
std::optional<Request> parse(const Msg& m) { return parse(m.bytes()); }

// Shortens a finished datagram without adjusting the counts inside it. The subtraction is
// unsigned, so drop must not exceed the size.
std::vector<std::byte> cut(const Msg& m, std::size_t drop) {
    std::vector<std::byte> b = m.bytes();
    b.resize(b.size() - drop);
    return b;
}

TEST(UdpRequest, Reply) {
    Msg full = request(REPLY);
    // The "~" text is not checked below, but it must be read past to reach the message.
    full.u32(36000000).i32(-7).f64(0.3).u32(1234).utf8("~").utf8("CQ QX7TR JO62");
    auto r = parse(full);
    ASSERT_TRUE(r && std::holds_alternative<Reply>(*r));
    const Reply& q = std::get<Reply>(*r);
    EXPECT_EQ(q.time_ms, 36000000u);
    EXPECT_EQ(q.snr, -7);
    EXPECT_DOUBLE_EQ(q.dt, 0.3);
    EXPECT_EQ(q.df, 1234u);
    EXPECT_EQ(q.message, "CQ QX7TR JO62");

    Msg short_one = request(REPLY);
    short_one.u32(36000000).i32(-7).f64(0.3).u32(1234);
    EXPECT_FALSE(parse(short_one));
    EXPECT_FALSE(parse(cut(full, 1)));  // the message runs past the end
}

// Optional trailing fields fall back to defaults, such as window 2 for a Clear without a body.
// Where the main field is missing, as in FREE_TEXT or LOCATION, the request is refused.
TEST(UdpRequest, DefaultsOfShortRequests) {
    auto clear = parse(request(CLEAR));
    ASSERT_TRUE(clear);
    EXPECT_EQ(std::get<Clear>(*clear).window, 2);
    Msg clear0 = request(CLEAR);
    clear0.u8(0);
    EXPECT_EQ(std::get<Clear>(*parse(clear0)).window, 0);

    EXPECT_EQ(std::get<HaltTx>(*parse(request(HALT_TX))).auto_only, false);
    EXPECT_TRUE(std::holds_alternative<Replay>(*parse(request(REPLAY))));

    EXPECT_FALSE(parse(request(FREE_TEXT)));
    Msg text = request(FREE_TEXT);
    text.utf8("tnx 73");
    EXPECT_EQ(std::get<FreeText>(*parse(text)).text, "tnx 73");
    EXPECT_FALSE(std::get<FreeText>(*parse(text)).send);

    EXPECT_FALSE(parse(request(LOCATION)));
    EXPECT_FALSE(parse(request(99)));
    EXPECT_FALSE(parse(request(STATUS)));  // a type the station only sends
}

TEST(UdpRequest, Configure) {
    // The mode is the one field Configure cannot do without; the rest may be left off the end.
    Msg only_mode = request(CONFIGURE);
    only_mode.utf8("FT4");
    const Configure a = std::get<Configure>(*parse(only_mode));
    EXPECT_EQ(a.mode, "FT4");
    EXPECT_FALSE(a.rx_df);
    EXPECT_EQ(a.dx_call, "");
    EXPECT_EQ(a.dx_grid, "");
    EXPECT_FALSE(a.generate);

    Msg full = request(CONFIGURE);
    // Fields are found by position, so those before rx_df must be present even though no check
    // looks at them. 0xFFFFFFFF in the place of rx_df means no value given.
    full.utf8("FT8").u32(20).utf8("").boolean(false).u32(15).u32(0xFFFFFFFF).utf8("QX7TR").utf8("JO62").boolean(true);
    const Configure b = std::get<Configure>(*parse(full));
    EXPECT_FALSE(b.rx_df);
    EXPECT_EQ(b.dx_call, "QX7TR");
    EXPECT_EQ(b.dx_grid, "JO62");
    EXPECT_TRUE(b.generate);

    Msg df = request(CONFIGURE);
    df.utf8("FT8").u32(20).utf8("").boolean(false).u32(15).u32(50);
    EXPECT_EQ(std::get<Configure>(*parse(df)).rx_df, 50u);
    EXPECT_FALSE(parse(request(CONFIGURE)));
}

// Writes 11 bytes: the spec, then five 16-bit values with the high byte first. Red, green and blue
// are the middle three.
void colour(Msg& m, std::uint8_t spec, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    m.u8(spec);
    for (std::uint16_t v : {std::uint16_t{0xFFFF}, r, g, b, std::uint16_t{0}}) {
        m.u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v & 0xff));
    }
}

TEST(UdpRequest, HighlightCallsignColours) {
    Msg m = request(HIGHLIGHT_CALLSIGN);
    m.utf8("QX7TR");
    // Each 16-bit part is reduced to 8 bits: 0xFF00 becomes 255 and 0x8000 becomes 128.
    colour(m, 1, 0xFF00, 0x8000, 0x0000);
    colour(m, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    m.boolean(true);
    const HighlightCallsign h = std::get<HighlightCallsign>(*parse(m));
    EXPECT_EQ(h.background, (Rgb{255, 128, 0}));
    EXPECT_FALSE(h.foreground);  // spec 0: invalid colour
    EXPECT_TRUE(h.highlight_last);

    // A colour cut short counts as none; the call alone still is a request.
    const HighlightCallsign cut_short = std::get<HighlightCallsign>(*parse(cut(m, 12)));
    // The 12 bytes cut off are the flag (1) and the whole second colour (11), so the call and
    // background remain.
    EXPECT_TRUE(cut_short.background);
    EXPECT_FALSE(cut_short.foreground);
    EXPECT_FALSE(cut_short.highlight_last);
}

TEST(UdpRequest, HeaderAndTextEdgeCases) {
    // The null text marker reads as empty text.
    Msg null_id;
    null_id = Msg::create(LOCATION, "");
    std::vector<std::byte> b = null_id.bytes();
    // Bytes 12 to 15 hold the id's length, after magic, schema and type at four bytes each. All
    // ones there mark a null text, which has no bytes of its own, so the body still starts at 16.
    for (int i = 12; i < 16; ++i) b[static_cast<std::size_t>(i)] = std::byte{0xFF};
    b.insert(b.end(), {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{4}, std::byte{'J'}, std::byte{'N'},
                       std::byte{'4'}, std::byte{'5'}});
    auto h = read_header(b);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->id, "");
    EXPECT_EQ(std::get<Location>(*parse(b)).locator, "JN45");

    // Schema 3 is read like schema 2; a wrong magic or a short datagram is no message.
    std::vector<std::byte> schema3 = request(REPLAY).bytes();
    schema3[7] = std::byte{3};
    EXPECT_TRUE(parse(schema3));
    std::vector<std::byte> bad_magic = request(REPLAY).bytes();
    bad_magic[0] = std::byte{0};
    EXPECT_FALSE(read_header(bad_magic));
    EXPECT_FALSE(read_header(std::vector<std::byte>(11, std::byte{0xAD})));

    // A count near 2^32 must not wrap the position past the end.
    Msg huge = request(FREE_TEXT);
    // In 32-bit arithmetic, adding this count to a position gives a result 2 below it, which a
    // plain end check would accept.
    huge.u32(0xFFFFFFFE).u8('x');
    EXPECT_FALSE(parse(huge));
    Msg huge_id = Msg::create(REPLAY, "");
    std::vector<std::byte> hb = huge_id.bytes();
    // The id's length becomes 0xFFFFFFF0; added to offset 16 it makes exactly 2^32, which wraps to
    // 0 in 32 bits.
    hb[12] = std::byte{0xFF};
    hb[13] = std::byte{0xFF};
    hb[14] = std::byte{0xFF};
    hb[15] = std::byte{0xF0};
    EXPECT_FALSE(read_header(hb));

    // Invalid UTF-8 is replaced, not refused.
    Msg bad_text = request(FREE_TEXT);
    // The literal is split because "b" is a hex digit and would otherwise be taken into the \xff
    // escape.
    bad_text.utf8(
        "a\xff"
        "b");
    EXPECT_EQ(std::get<FreeText>(*parse(bad_text)).text,
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace kyb_wom::udp
