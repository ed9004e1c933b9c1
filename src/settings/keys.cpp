/*
 * Turns the text values of a settings map into typed values and back, following the table row of
 * each key. A read looks up the text, parses it by a strict grammar that takes the whole value or
 * nothing, and then applies the row's range. The read_ functions give nothing for a missing or
 * invalid value, and the _or_default ones put the row's fallback in its place. The readers do not
 * check that a row's rule matches them, so the caller must pair the two.
 */
#include "settings/keys.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "util/numeric.hpp"

namespace kyb_wom::settings {

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Leading zeros pass; a value too large for 64 bits makes from_chars fail and is refused just like
// one above `max`.
std::optional<std::uint64_t> parse_digits(std::string_view digits, std::uint64_t max) {
    if (!all_digits(digits)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value > max) return std::nullopt;
    return value;
}

std::uint64_t unsigned_max(unsigned bits) {
    // Shifting a 64-bit integer by 64 is undefined, so the full width is its own case. For 16 bits
    // this gives 65536 - 1 = 65535.
    return bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
}

// The pointer refers into the map and lasts only as long as that entry. Null means the key is
// missing, which differs from an empty value.
const std::string* raw(const Map& map, const KeySpec& row) {
    auto it = map.find(std::string(row.key));
    return it == map.end() ? nullptr : &it->second;
}

// Scans `text` from `pos` over decimal digits; returns how many.
std::size_t digits_at(std::string_view text, std::size_t pos) {
    std::size_t n = 0;
    while (pos + n < text.size() && text[pos + n] >= '0' && text[pos + n] <= '9') ++n;
    return n;
}

// Applies the row's range to an integer: clamped, or rejected when outside.
template <typename T>
std::optional<T> in_range(T value, const KeySpec& row) {
    // Bounds are doubles, so integers above 2^53 are compared after rounding, but the exact
    // integer is returned. An infinite bound cannot be exceeded and so is never cast to T.
    double v = static_cast<double>(value);
    if (v >= row.lo && v <= row.hi) return value;
    if (row.range == Range::Reject) return std::nullopt;
    return v < row.lo ? static_cast<T>(row.lo) : static_cast<T>(row.hi);
}

}  // namespace

const KeySpec* find_key_row(std::string_view key) {
    for (const auto& s : KEYS)
        if (s.key == key) return &s;
    return nullptr;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned bits) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return parse_digits(text, unsigned_max(bits));
}

std::optional<std::int64_t> parse_signed(std::string_view text, unsigned bits) {
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    // `bits` must be at least 1. For 32 bits the limit is 2147483647, and a negative value may
    // reach one further, 2147483648.
    std::uint64_t max = unsigned_max(bits - 1);  // largest positive value of the width
    auto magnitude = parse_digits(text, negative ? max + 1 : max);
    if (!magnitude) return std::nullopt;
    if (!negative) return static_cast<std::int64_t>(*magnitude);
    // The lowest value has no positive counterpart in int64, so it is built as -max - 1 instead of
    // being negated.
    return *magnitude == max + 1 ? -static_cast<std::int64_t>(max) - 1 : -static_cast<std::int64_t>(*magnitude);
}

// Walks the grammar by hand before converting, because from_chars on its own would also accept
// words such as "inf" and "nan".
std::optional<double> parse_number(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    std::size_t mantissa_start = pos;
    std::size_t whole = digits_at(text, pos);
    pos += whole;
    std::size_t fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        fraction = digits_at(text, pos + 1);
        pos += 1 + fraction;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, a lone "." or
    // "-" does not.
    if (whole + fraction == 0) return std::nullopt;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t e = pos + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) exponent_negative = text[e++] == '-';
        std::size_t n = digits_at(text, e);
        if (n == 0) return std::nullopt;
        pos = e + n;
    }
    if (pos != text.size()) return std::nullopt;
    // from_chars takes no leading "+", so the sign is cut off here and put back on return.
    std::string_view body = text.substr(mantissa_start);
    double value = 0.0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // from_chars reports too large and too small with the same code and leaves `value` unset, so
    // the exponent's sign decides: "1e999" becomes infinity, "1e-999" becomes 0.
    if (ec == std::errc::result_out_of_range) {
        value = exponent_negative ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::string> read_text(const Map& map, const KeySpec& row) {
    const std::string* v = raw(map, row);
    // For a row without the NonEmpty rule an empty value counts as present and wins over the
    // default.
    if (v == nullptr || (row.rule == Rule::NonEmpty && v->empty())) return std::nullopt;
    return *v;
}

std::optional<bool> read_flag(const Map& map, const KeySpec& row) {
    const std::string* v = raw(map, row);
    if (v == nullptr) return std::nullopt;
    return *v == "true";
}

std::optional<std::uint64_t> read_unsigned(const Map& map, const KeySpec& row) {
    const std::string* v = raw(map, row);
    if (v == nullptr) return std::nullopt;
    // Width is checked before range, with different outcomes. For cat_tx_source (8 bits, 0 to 2),
    // "200" is clamped to 2, while "300" does not fit and gives nothing, so the default 0 applies.
    auto value = parse_unsigned(*v, row.bits);
    if (!value) return std::nullopt;
    return in_range(*value, row);
}

std::optional<std::int64_t> read_signed(const Map& map, const KeySpec& row) {
    const std::string* v = raw(map, row);
    if (v == nullptr) return std::nullopt;
    auto value = parse_signed(*v, row.bits);
    if (!value) return std::nullopt;
    return in_range(*value, row);
}

std::optional<double> read_number(const Map& map, const KeySpec& row) {
    const std::string* v = raw(map, row);
    if (v == nullptr) return std::nullopt;
    auto value = parse_number(*v);
    if (!value) return std::nullopt;
    // One finite bound is enough to let an infinite value through to the clamp: "1e999" becomes
    // 2950 for tx_freq but is invalid for contest_start, which has no bounds.
    bool ranged = std::isfinite(row.lo) || std::isfinite(row.hi);
    if (!std::isfinite(*value) && !ranged) return std::nullopt;
    return std::min(std::max(*value, row.lo), row.hi);
}

std::optional<std::string_view> read_word(const Map& map, const KeySpec& row) {
    const std::string* v = raw(map, row);
    if (v == nullptr) return std::nullopt;
    // Returns the table's own word, not the map's text, so the view stays valid after the map is
    // gone.
    for (std::string_view w : row.words)
        if (*v == w) return w;
    return std::nullopt;
}

std::string text_or_default(const Map& map, const KeySpec& row) {
    return read_text(map, row).value_or(std::string(row.fallback));
}

bool flag_or_default(const Map& map, const KeySpec& row) {
    return read_flag(map, row).value_or(row.fallback == "true");
}

std::uint64_t unsigned_or_default(const Map& map, const KeySpec& row) {
    if (auto v = read_unsigned(map, row)) return *v;
    // The fallback is parsed at 64 bits and skips the row's range, so a default in the table must
    // itself fit both; callers narrow the result.
    return parse_unsigned(row.fallback, 64).value_or(0);
}

std::int64_t signed_or_default(const Map& map, const KeySpec& row) {
    if (auto v = read_signed(map, row)) return *v;
    return parse_signed(row.fallback, 64).value_or(0);
}

double number_or_default(const Map& map, const KeySpec& row) {
    if (auto v = read_number(map, row)) return *v;
    return parse_number(row.fallback).value_or(0.0);
}

std::string write_int(std::int64_t value) { return std::to_string(value); }

std::string write_whole_hz(float hz) { return write_int(util::sat_cast<std::int32_t>(hz)); }

std::string write_one_decimal(float value) {
    std::string text = fmt::format("{:.1f}", value);
    // A small negative such as -0.04 rounds to "-0.0"; the sign is dropped so that zero has one
    // written form.
    return text == "-0.0" ? "0.0" : text;
}

std::string write_whole_seconds(double seconds) {
    std::string text = fmt::format("{:.0f}", seconds);
    return text == "-0" ? "0" : text;
}

std::string write_flag(bool on) { return on ? "true" : "false"; }

}  // namespace kyb_wom::settings
