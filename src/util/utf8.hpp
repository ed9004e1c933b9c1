#pragma once
// UTF-8 text helpers: Unicode-aware trimming, splitting and upper-casing, and character counts.
// Invalid byte sequences never crash these functions; they are counted or carried as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kyb_wom::util {

// Removes Unicode white space at both ends.
std::string trim(std::string_view text);
// Splits at runs of Unicode white space; no empty pieces.
std::vector<std::string> split_ws(std::string_view text);
// Upper-casing character by character (utf8proc's one-to-one mapping: ß stays one letter); the message
// packer expands the letters whose upper case is several letters itself.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
// Number of characters (code points); an invalid byte counts as one character.
std::size_t char_count(std::string_view text);
// The first `n` characters.
std::string take_chars(std::string_view text, std::size_t n);
// True when `text` is valid UTF-8.
bool valid_utf8(std::string_view text);
// Invalid sequences replaced by U+FFFD, so the result is always valid UTF-8.
std::string sanitize_utf8(std::string_view text);
// Code points of `text` (invalid bytes become U+FFFD).
std::vector<char32_t> code_points(std::string_view text);
// UTF-8 encoding of one code point.
std::string encode_utf8(char32_t cp);
// True for Unicode white space.
bool is_space(char32_t cp);
// ASCII-only helpers for protocol words.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

}  // namespace kyb_wom::util
