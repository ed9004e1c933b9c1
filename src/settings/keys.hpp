#pragma once
// The vocabulary of settings.ini: the 96 keys in the order they are written, each with its written form, the
// rule that accepts a value read back, its default and its range; the three legacy keys; and the grammars
// and written forms of the values.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/system_names.hpp"
#include "settings/store.hpp"

namespace kyb_wom::settings {

// How a value is written.
enum class Form : std::uint8_t {
    Text,          // unchanged
    Integer,       // decimal, "-" in front of a negative value
    WholeHz,       // fraction dropped towards zero, as a 32-bit integer
    OneDecimal,    // exactly one digit after the point, rounded
    WholeSeconds,  // no decimal point, rounded
    Flag,          // "true" or "false"
    Word,          // one of the key's words
    Fixed,         // always the default
};

// How a value read back is accepted.
enum class Rule : std::uint8_t {
    Text,      // anything, the empty value included
    NonEmpty,  // anything but the empty value
    Flag,      // exactly "true" is on, anything else off
    Unsigned,  // optional "+", digits, within the width
    Signed,    // optional "+" or "-", digits, within the width
    Number,    // decimal floating point
    Word,      // one of the key's words, exact
    Never,     // never read
};

// What happens to a number outside [lo, hi].
enum class Range : std::uint8_t { Clamp, Reject };

inline constexpr std::array<std::string_view, 3> MODE_WORDS = {"FT8", "FT4", "FT2"};
inline constexpr std::array<std::string_view, 4> PALETTE_WORDS = {"Soft", "Classico", "Ghiaccio", "Grigio"};
inline constexpr std::array<std::string_view, 2> SOURCE_WORDS = {"soundcard", "sim"};
inline constexpr std::array<std::string_view, 3> FH_WORDS = {"off", "fox", "hound"};
inline constexpr std::array<std::string_view, 2> THEME_WORDS = {"light", "dark"};
inline constexpr std::array<std::string_view, 6> CONTEST_WORDS = {"WW-DIGI",   "ARRL-DIGI", "ROUNDUP",
                                                                  "FIELD-DAY", "EU-VHF",    "NA-VHF"};
inline constexpr std::array<std::string_view, 7> BACKEND_WORDS = {"hamlib", "hamlib_net", "hrd",     "dxlab",
                                                                  "flrig",  "omnirig1",   "omnirig2"};
inline constexpr std::array<std::string_view, 4> PTT_WORDS = {"vox", "cat", "dtr", "rts"};
inline constexpr std::array<std::string_view, 3> MODE_CTL_WORDS = {"none", "usb", "data"};
inline constexpr std::array<std::string_view, 3> SPLIT_WORDS = {"none", "rig", "fake"};

struct KeySpec {
    std::string_view key;
    Form form;
    Rule rule;
    std::string_view fallback;  // the default, in written form
    std::uint8_t bits = 0;      // width of an integer
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    Range range = Range::Clamp;
    std::span<const std::string_view> words = {};
};

namespace detail {
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr KeySpec text(std::string_view k, std::string_view d = "") { return {k, Form::Text, Rule::Text, d}; }
constexpr KeySpec nonempty(std::string_view k, std::string_view d) { return {k, Form::Text, Rule::NonEmpty, d}; }
constexpr KeySpec flag(std::string_view k, bool d) { return {k, Form::Flag, Rule::Flag, d ? "true" : "false"}; }
constexpr KeySpec uint(std::string_view k, std::string_view d, std::uint8_t bits, double lo = 0, double hi = INF,
                       Range r = Range::Clamp) {
    return {k, Form::Integer, Rule::Unsigned, d, bits, lo, hi, r};
}
constexpr KeySpec word(std::string_view k, std::string_view d, std::span<const std::string_view> w) {
    return {k, Form::Word, Rule::Word, d, 0, -INF, INF, Range::Clamp, w};
}
constexpr KeySpec number(std::string_view k, Form f, std::string_view d, double lo = -INF, double hi = INF) {
    return {k, f, Rule::Number, d, 0, lo, hi};
}
}  // namespace detail

// The keys in the order they are written.
inline constexpr std::array<KeySpec, 96> KEYS = {{
    detail::nonempty("my_call", "Q1KMN"),
    detail::nonempty("my_grid", "JN35"),
    detail::uint("band", "5", 64, 0, 11, Range::Reject),
    detail::word("mode", "FT8", MODE_WORDS),
    detail::number("rx_freq", Form::WholeHz, "1500", 100, 2950),
    detail::number("tx_freq", Form::WholeHz, "1500", 100, 2950),
    detail::word("palette", "Soft", PALETTE_WORDS),
    {"audio_source", Form::Word, Rule::Never, "sim", 0, -detail::INF, detail::INF, Range::Clamp, SOURCE_WORDS},
    detail::nonempty("audio_device", ""),
    detail::nonempty("tx_device", ""),
    detail::number("tx_level_db", Form::OneDecimal, "-10.0", -40, 0),
    detail::number("rx_gain_db", Form::OneDecimal, "0.0", -30, 30),
    {"tx_power_w", Form::Integer, Rule::Signed, "50", 32, 0, 2000},
    detail::flag("prompt_log", true),
    detail::number("adif_last_export", Form::WholeSeconds, "0"),
    detail::uint("vban_port", "6980", 16, 1, 65535, Range::Reject),
    detail::text("vban_stream"),
    detail::flag("psk_enabled", false),
    detail::text("psk_antenna"),
    detail::word("fh_mode", "off", FH_WORDS),
    detail::uint("fox_streams", "3", 64, 1, 5),
    detail::flag("double_reply", false),
    detail::flag("fwd_enabled", false),
    detail::flag("fwd_skip_jtalert", true),
    detail::flag("clock_auto", true),
    detail::word("theme", "dark", THEME_WORDS),
    detail::flag("skip_tx1", false),
    detail::word("contest", "", CONTEST_WORDS),
    detail::word("contest_kind", "WW-DIGI", CONTEST_WORDS),
    detail::uint("contest_serial", "1", 32, 1),
    detail::number("contest_start", Form::WholeSeconds, "0"),
    detail::text("contest_state"),
    detail::nonempty("contest_fd_class", "1D"),
    detail::nonempty("contest_section", "DX"),
    detail::flag("contest_auto_log", true),
    detail::text("contest_name"),
    detail::nonempty("contest_operator", "SINGLE-OP"),
    detail::flag("contest_assisted", false),
    detail::nonempty("contest_power", "LOW"),
    detail::nonempty("contest_location", "DX"),
    detail::text("contest_club"),
    detail::text("contest_op_name"),
    detail::text("contest_address"),
    detail::text("contest_city"),
    detail::text("contest_email"),
    detail::text("contest_operators"),
    detail::text("contest_soapbox"),
    detail::uint("tx_watchdog_min", "6", 32, 0, 99),
    detail::flag("remote_enabled", false),
    detail::uint("remote_port", "8073", 16, 1, 65535, Range::Reject),
    detail::text("remote_pin"),
    detail::text("b4_adif_path"),
    detail::flag("b4_cloudlog", true),
    detail::text("b4_slug"),
    detail::flag("b4_hide", false),
    detail::nonempty("fwd_host", "127.0.0.1"),
    detail::uint("fwd_port", "2333", 16),
    detail::text("jt9_path"),
    detail::uint("decode_depth", "3", 8, 1, 3),
    {"settings_ver", Form::Fixed, Rule::Unsigned, "2", 32, 0, detail::INF},
    detail::flag("udp_enabled", true),
    detail::nonempty("udp_host", "127.0.0.1"),
    detail::uint("udp_port", "2237", 16),
    detail::flag("udp_accept", true),
    detail::flag("udp_jtalert", true),
    detail::flag("cloudlog_enabled", false),
    detail::text("cloudlog_url"),
    detail::text("cloudlog_key"),
    detail::nonempty("cloudlog_station", "1"),
    detail::text("cloudlog_station_call"),
    detail::flag("cloudlog_auto", true),
    detail::flag("cat_enabled", false),
    detail::word("cat_backend", "hamlib", BACKEND_WORDS),
    {"cat_model", Form::Integer, Rule::Signed, "1", 32},
    detail::text("cat_model_name", "Hamlib Dummy"),
    detail::text("cat_serial", platform::DEFAULT_SERIAL_PORT),
    detail::uint("cat_baud", "38400", 32),
    detail::uint("cat_data_bits", "0", 8),
    detail::uint("cat_stop_bits", "0", 8),
    detail::uint("cat_handshake", "0", 8),
    detail::uint("cat_dtr", "0", 8),
    detail::uint("cat_rts", "0", 8),
    detail::nonempty("cat_host", "127.0.0.1"),
    detail::uint("cat_port", "4532", 16),
    detail::nonempty("cat_hrd_host", "127.0.0.1"),
    detail::uint("cat_hrd_port", "7809", 16),
    detail::nonempty("cat_dx_host", "127.0.0.1"),
    detail::uint("cat_dx_port", "52002", 16),
    detail::nonempty("cat_flrig_host", "127.0.0.1"),
    detail::uint("cat_flrig_port", "12345", 16),
    detail::word("cat_ptt_method", "vox", PTT_WORDS),
    detail::text("cat_ptt_port"),
    detail::uint("cat_tx_source", "0", 8, 0, 2),
    detail::word("cat_mode_ctl", "usb", MODE_CTL_WORDS),
    detail::word("cat_split", "none", SPLIT_WORDS),
    detail::uint("cat_poll", "1", 32, 1, 99),
}};

// Keys read for older files but never written.
inline constexpr std::array<std::string_view, 3> LEGACY_KEYS = {"cat_launch", "cat_ptt", "cat_data_mode"};

// The table row of a key; a key outside the table does not compile where the name is a constant.
consteval const KeySpec& key_row(std::string_view key) {
    for (const auto& s : KEYS)
        if (s.key == key) return s;
    throw "not a settings key";
}
// The table row of a key found at run time, or nullptr.
const KeySpec* find_key_row(std::string_view key);

// ---- Grammars (the value arrives trimmed)

// Optional "+" (and "-" when `allow_minus`), one or more digits, leading zeros allowed; fits `bits` bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned bits);
std::optional<std::int64_t> parse_signed(std::string_view text, unsigned bits);
// Decimal floating point: sign, digits with an optional point (".5", "5."), optional exponent. Words such as
// "inf" and "nan" are not numbers; a value too large for a double is infinite.
std::optional<double> parse_number(std::string_view text);

// ---- Reading one key by its rule; none when the key is missing or its value is invalid

std::optional<std::string> read_text(const Map& map, const KeySpec& row);
std::optional<bool> read_flag(const Map& map, const KeySpec& row);
// Integers with the zero rules and ranges of the row applied (clamped or rejected).
std::optional<std::uint64_t> read_unsigned(const Map& map, const KeySpec& row);
std::optional<std::int64_t> read_signed(const Map& map, const KeySpec& row);
// A number clamped to the row's range; never NaN; infinite only where the row has no range (then invalid).
std::optional<double> read_number(const Map& map, const KeySpec& row);
// One of the row's words.
std::optional<std::string_view> read_word(const Map& map, const KeySpec& row);

// The same, falling back to the row's default.
std::string text_or_default(const Map& map, const KeySpec& row);
bool flag_or_default(const Map& map, const KeySpec& row);
std::uint64_t unsigned_or_default(const Map& map, const KeySpec& row);
std::int64_t signed_or_default(const Map& map, const KeySpec& row);
double number_or_default(const Map& map, const KeySpec& row);

// ---- Written forms

std::string write_int(std::int64_t value);
std::string write_whole_hz(float hz);
std::string write_one_decimal(float value);
std::string write_whole_seconds(double seconds);
std::string write_flag(bool on);

}  // namespace kyb_wom::settings
