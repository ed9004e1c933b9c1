#pragma once
// Character and word tests shared by the call-field and packing code of this module.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kyb_wom::encode {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }
constexpr bool all_letters(std::string_view s) { return std::all_of(s.begin(), s.end(), is_letter); }

// A word written "<" text ">" (the text may be empty).
constexpr bool is_bracketed(std::string_view word) {
    return word.size() >= 2 && word.front() == '<' && word.back() == '>';
}
// The text between the brackets of a bracketed word, otherwise the word itself.
constexpr std::string_view unbracketed(std::string_view word) {
    return is_bracketed(word) ? word.substr(1, word.size() - 2) : word;
}

// Value of a character in the 38-character call alphabet: blank 0, digits 1–10, letters 11–36, "/" 37;
// anything else 0.
constexpr std::uint32_t hash_char_value(char32_t c) {
    if (c >= '0' && c <= '9') return 1 + static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return 11 + static_cast<std::uint32_t>(c - 'A');
    if (c == '/') return 37;
    return 0;
}

// A signed decimal integer in the 32-bit range: optional "+" or "-", then one or more digits only.
inline std::optional<std::int32_t> parse_signed(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !all_digits(text)) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : text) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 2147483648LL) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// An unsigned decimal number of ASCII digits only that fits 32 bits.
inline std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
    if (text.empty() || !all_digits(text)) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// 5-bit report code of a DXpedition message: (snr + 30) / 2 truncated toward zero, clamped to 0–31.
constexpr std::int32_t dxped_code(std::int32_t snr) {
    const std::int64_t code = (static_cast<std::int64_t>(snr) + 30) / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(code, 0, 31));
}

}  // namespace kyb_wom::encode
