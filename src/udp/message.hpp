#pragma once
// The bytes of the WSJT-X network messages: the header, the field encodings, the messages the station
// sends and the requests it reads from a datagram.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kyb_wom::udp {

inline constexpr std::uint32_t MAGIC = 0xADBCCBDA;
inline constexpr std::uint32_t SCHEMA = 2;

// Message types of the protocol.
enum MsgType : std::uint32_t {
    HEARTBEAT = 0,
    STATUS = 1,
    DECODE = 2,
    CLEAR = 3,
    REPLY = 4,
    QSO_LOGGED = 5,
    CLOSE = 6,
    REPLAY = 7,
    HALT_TX = 8,
    FREE_TEXT = 9,
    LOCATION = 11,
    LOGGED_ADIF = 12,
    HIGHLIGHT_CALLSIGN = 13,
    CONFIGURE = 15,
};

// One outgoing datagram under construction; numbers are written big-endian.
class Msg {
public:
    // The header with the given client id (the link passes the current one).
    static Msg create(std::uint32_t type, std::string_view id);

    Msg& u8(std::uint8_t v);
    Msg& boolean(bool v);
    Msg& u32(std::uint32_t v);
    Msg& i32(std::int32_t v);
    Msg& u64(std::uint64_t v);
    Msg& i64(std::int64_t v);
    Msg& f64(double v);
    Msg& utf8(std::string_view text);  // the real byte count, never the null marker
    // Julian day, milliseconds of the day and time spec 1 (UTC) of Unix seconds `t`.
    Msg& date_time(double t);

    const std::vector<std::byte>& bytes() const { return buf_; }

private:
    std::vector<std::byte> buf_;
};

// What a Status message carries.
struct StatusInfo {
    std::uint64_t dial_hz = 0;
    std::string mode;
    std::string dx_call;
    std::string report;
    bool tx_enabled = false;
    bool transmitting = false;
    bool decoding = false;
    std::uint32_t rx_df = 0;
    std::uint32_t tx_df = 0;
    std::string de_call;
    std::string de_grid;
    std::string dx_grid;
    bool watchdog = false;
    std::uint8_t special_op = 0;
    std::uint32_t tr_period = 15;
    std::string tx_message;
};

// What a QSO Logged message carries.
struct QsoLogged {
    double time_off = 0.0;
    double time_on = 0.0;
    std::string dx_call;
    std::string dx_grid;
    std::uint64_t tx_hz = 0;
    std::string mode;
    std::string rst_sent;
    std::string rst_rcvd;
    std::string power;
    std::string comment;
    std::string name;
    std::string my_call;
    std::string my_grid;
    std::string exch_sent;
    std::string exch_rcvd;
};

// The messages the station sends, as complete datagrams.
Msg heartbeat_msg(std::string_view id, bool as_jtalert);
Msg status_msg(std::string_view id, const StatusInfo& s);
Msg decode_msg(std::string_view id, bool is_new, std::uint32_t time_ms, std::int32_t snr, double dt, std::uint32_t df,
               std::string_view marker, std::string_view text);
Msg qso_logged_msg(std::string_view id, const QsoLogged& q);
Msg logged_adif_msg(std::string_view id, std::string_view record);
Msg header_only_msg(std::uint32_t type, std::string_view id);

// Conversions of the message fields.
// Hz of a frequency in MHz: rounded; negative or NaN gives 0, beyond the range the maximum.
std::uint64_t mhz_to_hz(double mhz);
// An audio frequency in Hz, fraction dropped; negative or NaN gives 0, at or above 2^32 the maximum.
std::uint32_t audio_hz(float hz);
// Milliseconds since midnight UTC of the start of period `period` of `period_len` seconds.
std::uint32_t period_time_ms(std::uint64_t period, double period_len);
struct JulianTime {
    std::int64_t day = 0;
    std::uint32_t ms = 0;
};
JulianTime julian_time(double t);

using Rgb = std::array<std::uint8_t, 3>;

// Requests the station accepts.
struct Reply {
    std::uint32_t time_ms = 0;
    std::int32_t snr = 0;
    double dt = 0.0;
    std::uint32_t df = 0;
    std::string mode;
    std::string message;
};
struct HaltTx {
    bool auto_only = false;
};
struct FreeText {
    std::string text;
    bool send = false;
};
struct Location {
    std::string locator;
};
struct HighlightCallsign {
    std::string call;
    std::optional<Rgb> background;
    std::optional<Rgb> foreground;
    bool highlight_last = false;
};
struct Configure {
    std::string mode;
    std::optional<std::uint32_t> rx_df;
    std::string dx_call;
    std::string dx_grid;
    bool generate = false;
};
struct Clear {
    std::uint8_t window = 2;
};
struct Replay {};

using Request = std::variant<Reply, HaltTx, FreeText, Location, HighlightCallsign, Configure, Clear, Replay>;

// Reads one received datagram. Every read checks the bytes it needs against the end without adding to the
// position first, so no count can overflow it.
class Reader {
public:
    explicit Reader(std::span<const std::byte> data, std::size_t pos = 0) : data_(data), pos_(pos) {}

    std::optional<std::uint8_t> u8();
    std::optional<bool> boolean();
    std::optional<std::uint32_t> u32();
    std::optional<std::int32_t> i32();
    std::optional<double> f64();
    // Absent when it does not fit; the null marker reads as empty text; invalid UTF-8 becomes U+FFFD.
    std::optional<std::string> utf8();
    // Absent when its 11 bytes are not all there; present but empty for an invalid colour (spec 0).
    struct Colour {
        bool fits = false;
        std::optional<Rgb> rgb;
    };
    Colour qcolor();

    std::size_t pos() const { return pos_; }

private:
    bool fits(std::size_t n) const { return n <= data_.size() - pos_; }
    std::span<const std::byte> data_;
    std::size_t pos_ = 0;
};

// The header of a received datagram: present when it has the magic and a readable id.
struct Header {
    std::string id;
    std::uint32_t type = 0;
    std::size_t body = 0;  // position of the first byte after the id
};
std::optional<Header> read_header(std::span<const std::byte> data);
// The request a datagram with this header carries, when it carries one.
std::optional<Request> read_request(std::span<const std::byte> data, const Header& header);

}  // namespace kyb_wom::udp
