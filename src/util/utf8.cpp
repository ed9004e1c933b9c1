/*
 * Handles UTF-8 text one code point at a time, with utf8proc doing the decoding, encoding and case
 * mapping. next_cp is the common step: the other functions loop over it while bytes remain, and it
 * moves forward even on malformed input, so the loops end. Functions that re-encode turn malformed
 * bytes into U+FFFD, while those that cut out a part of the text return its bytes unchanged. The
 * ascii_ variants work on bytes and leave other characters alone.
 */
#include "util/utf8.hpp"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace kyb_wom::util {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at `pos`; advances `pos` by at least one byte.
char32_t next_cp(std::string_view text, std::size_t& pos, bool* valid = nullptr) {
    // `pos` must be below the text size: at the end utf8proc reads nothing, and the error path
    // would step past the text.
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0) {
        // Skipping a single byte lets decoding resume at the next valid sequence; each skipped
        // byte counts as one replacement character.
        ++pos;
        if (valid) *valid = false;
        return REPLACEMENT;
    }
    pos += static_cast<std::size_t>(n);
    if (valid) *valid = true;
    return static_cast<char32_t>(cp);
}

template <typename Map>
std::string map_cps(std::string_view text, Map map) {
    std::string out;
    // A first guess only: a malformed byte grows to the three bytes of U+FFFD, and a case mapping
    // can change the encoded length.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) out += encode_utf8(map(next_cp(text, pos)));
    return out;
}

}  // namespace

std::string encode_utf8(char32_t cp) {
    utf8proc_uint8_t buf[4];
    // Surrogates and values above 0x10FFFF have no UTF-8 form; replacing them first keeps the
    // encoded length within the buffer.
    if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(cp))) cp = REPLACEMENT;
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

bool is_space(char32_t cp) {
    if (cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r' || cp == ' ') return true;
    if (cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
        cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000)
        return true;
    return false;
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(next_cp(text, pos));
    return out;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Walk forward over leading spaces.
    while (begin < end) {
        // Decodes on a copy, so `begin` stays in front of the first character that is not a space.
        std::size_t p = begin;
        if (!is_space(next_cp(text, p))) break;
        begin = p;
    }
    // Find the end of the last non-space character.
    std::size_t last_end = begin;
    std::size_t p = begin;
    while (p < end) {
        char32_t cp = next_cp(text, p);
        // `p` is already past this character, so `last_end` is an end offset. Inner spaces are
        // kept, since a later word moves it again; a text of spaces alone leaves it at `begin` and
        // gives an empty string.
        if (!is_space(cp)) last_end = p;
    }
    return std::string(text.substr(begin, last_end - begin));
}

std::vector<std::string> split_ws(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    std::size_t word_start = std::string_view::npos;
    while (pos < text.size()) {
        std::size_t here = pos;
        char32_t cp = next_cp(text, pos);
        if (is_space(cp)) {
            // Runs of spaces find no open word here, so no empty words are produced.
            if (word_start != std::string_view::npos) {
                out.emplace_back(text.substr(word_start, here - word_start));
                word_start = std::string_view::npos;
            }
        } else if (word_start == std::string_view::npos) {
            word_start = here;
        }
    }
    // The last word has no space after it to close it.
    if (word_start != std::string_view::npos) out.emplace_back(text.substr(word_start));
    return out;
}

std::string to_upper(std::string_view text) {
    // The mapping is one code point to one, so the number of characters stays the same even where
    // the byte length does not.
    return map_cps(text, [](char32_t cp) {
        return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
    });
}

std::string to_lower(std::string_view text) {
    return map_cps(text, [](char32_t cp) {
        return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
    });
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        next_cp(text, pos);
        ++n;
    }
    return n;
}

std::string take_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    // Counts code points, so the cut never splits a valid multi-byte character; a text shorter
    // than `n` comes back whole.
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) next_cp(text, pos);
    return std::string(text.substr(0, pos));
}

bool valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // ASCII runs (most of any text here, and all of a long station log) eight bytes at a time.
        while (pos + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            // The mask picks the top bit of each of the eight bytes, which is set only outside
            // ASCII. `pos` stays at the start of the block, and the code below goes through it one
            // character at a time.
            if (word & 0x8080808080808080ULL) break;
            pos += 8;
        }
        // The block loop may have consumed the text exactly, as with 16 ASCII bytes; text[pos]
        // would then be out of range.
        if (pos == text.size()) break;
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        bool ok = true;
        next_cp(text, pos, &ok);
        if (!ok) return false;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    // Decoding and encoding again does the work: "a", a stray 0xFF and "b" become "a", U+FFFD and
    // "b".
    return map_cps(text, [](char32_t cp) { return cp; });
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

}  // namespace kyb_wom::util
