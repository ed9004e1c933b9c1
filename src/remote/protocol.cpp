// The text side of the web remote: query parameters, JSON strings, responses and the request reader.

#include <array>
#include <cstdio>

#include "remote/remote.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::remote {

namespace {

// Returns -1 for any other character, since 0 is a valid digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Folds only A to Z, whatever the locale, which suits header names: "Content-Length" equals
// "content-length".
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_http_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_http_space(s.back())) s.remove_suffix(1);
    return s;
}

// An unsigned decimal with an optional "+"; anything else (a sign "-", other characters, an empty value,
// more than 64 bits) is 0.
std::uint64_t content_length(std::string_view v) {
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so `n` cannot wrap. With n at 1844674407370955161 a final 5
        // gives exactly the 64-bit maximum and passes, while a final 6 returns 0.
        if (n > (UINT64_MAX - d) / 10) return 0;
        n = n * 10 + d;
    }
    return n;
}

}  // namespace

// Turns "a%20b+c" into "a b c". A percent sign without two hex digits after it is kept as it is,
// so "100%" and "%zz" pass unchanged.
std::string url_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    // Repaired only once all bytes are joined, because one character can span several escapes:
    // %C3%A8 is a single letter.
    return util::sanitize_utf8(bytes);
}

// The first part with the key wins, and the key is compared without decoding. A part without "="
// is skipped, while "key=" gives an empty string, which differs from no value.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        // Splits at the first "=", so a value may contain more of them.
        const std::size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == key) return url_decode(part.substr(eq + 1));
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

// Returns the text with its surrounding quotes, ready to be placed in JSON. Invalid UTF-8 is
// repaired first.
std::string json_str(std::string_view text) {
    const std::string clean = util::valid_utf8(text) ? std::string(text) : util::sanitize_utf8(text);
    std::string out;
    out.reserve(clean.size() + 2);
    out.push_back('"');
    for (const char c : clean) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    std::array<char, 8> buf{};
                    std::snprintf(buf.data(), buf.size(), "\\u%04x", static_cast<unsigned>(c));
                    out += buf.data();
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

bool same_secret(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at whatever the contents, so the time tells only the lengths.
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    // Unequal lengths must count as a difference from the start: the shorter text is filled up
    // with zeros below, so a text ending in a zero byte could otherwise equal one without it.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // Differences are gathered with OR, so a later matching byte cannot clear an earlier
        // mismatch.
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

std::string response(std::string_view status, std::string_view type, std::string_view body) {
    std::string out = "HTTP/1.1 ";
    out += status;
    out += "\r\nContent-Type: ";
    out += type;
    // The length is in bytes, not characters, so it also holds for a UTF-8 body.
    out += "\r\nContent-Length: ";
    out += std::to_string(body.size());
    out += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

// Parses from the first byte on each call and keeps no state. After NeedMore the caller passes the
// earlier bytes again with the new ones added. `out` is cleared at the start and may be partly
// filled unless the result is Complete.
ReadEnd read_request(std::string_view bytes, bool at_end, Request& out) {
    out = Request{};
    std::size_t pos = 0;
    std::size_t headers = 0;
    std::uint64_t body_len = 0;
    bool request_line = true;
    while (true) {
        const std::size_t nl = bytes.find('\n', pos);
        std::string_view line;
        bool stream_end = false;
        if (nl == std::string_view::npos) {
            // Checked before more input is requested, so a line that never ends is refused once it
            // passes the limit.
            if (bytes.size() - pos > MAX_LINE) return ReadEnd::Refused;
            if (!at_end) return ReadEnd::NeedMore;
            // When the input has ended, what is left counts as the last line even without a line
            // break.
            line = bytes.substr(pos);
            pos = bytes.size();
            stream_end = true;
        } else {
            if (nl + 1 - pos > MAX_LINE) return ReadEnd::Refused;
            line = bytes.substr(pos, nl + 1 - pos);
            pos = nl + 1;
        }
        // Checked line by line, so this covers the request line and headers but not the body.
        if (!util::valid_utf8(line)) return ReadEnd::Refused;
        if (request_line) {
            request_line = false;
            std::vector<std::string_view> words;
            std::string_view rest = line;
            while (true) {
                while (!rest.empty() && is_http_space(rest.front())) rest.remove_prefix(1);
                if (rest.empty()) break;
                std::size_t end = 0;
                while (end < rest.size() && !is_http_space(rest[end])) ++end;
                words.push_back(rest.substr(0, end));
                rest.remove_prefix(end);
            }
            out.method = words.empty() ? "" : std::string(words[0]);
            // A request line without a target is read as "/", and a blank one leaves the method
            // empty.
            out.target = words.size() < 2 ? "/" : std::string(words[1]);
            if (stream_end) break;
            continue;
        }
        const std::string_view trimmed = trim_ascii(line);
        // The blank line ends the headers, and `pos` already stands on the first body byte. Input
        // that ends right after a header line also stops here, with an empty line.
        if (trimmed.empty()) break;
        if (++headers > MAX_HEADERS) return ReadEnd::Refused;
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = trim_ascii(line.substr(0, colon));
            const std::string_view value = trim_ascii(line.substr(colon + 1));
            // A repeated header overwrites the earlier value, so the last one counts.
            if (ascii_iequal(name, "content-length")) body_len = content_length(value);
            if (ascii_iequal(name, "origin")) out.origin = std::string(value);
            if (ascii_iequal(name, "host")) out.host = std::string(value);
        }
        if (stream_end) break;
    }
    // A longer announced length is cut to MAX_BODY: the request completes with that many bytes and
    // does not wait for the rest.
    if (body_len > MAX_BODY) body_len = MAX_BODY;
    // `pos` never exceeds the size, so the subtraction cannot wrap. A body still short when the
    // input has ended is refused, since no more can come.
    if (bytes.size() - pos < body_len) return at_end ? ReadEnd::Refused : ReadEnd::NeedMore;
    out.body = std::string(bytes.substr(pos, static_cast<std::size_t>(body_len)));
    return ReadEnd::Complete;
}

}  // namespace kyb_wom::remote
