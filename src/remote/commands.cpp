// The grammar of the commands the page sends.

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "remote/remote.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::remote {

namespace {

// `from_chars` takes no plus sign, so one is removed here; "++5" and "+-5" are refused. The whole
// text must be digits, so "3x" fails, as does a value over 64 bits.
std::optional<std::uint64_t> unsigned_number(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> signed_number(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    // The minus is put back before parsing, so the lowest 64-bit value is accepted; its magnitude
    // alone would overflow.
    std::string text = negative ? "-" : "";
    text += s;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// A 32-bit float in the usual decimal forms ("1.5", "-3", "+2", "1e3", "inf"); nothing else around it.
std::optional<float> float_number(std::string_view s) {
    // `strtof` skips leading white space by itself, so it has to be refused here.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
    // `strtof` needs a terminating zero, which a string_view does not promise.
    const std::string text(s);
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    // A hexadecimal float is no decimal number.
    if (text.find_first_of("xX") != std::string::npos) return std::nullopt;
    return v;
}

// Values outside the range are moved to its nearest end, while infinities and NaN are refused:
// with -30 to 30, "45" gives 30 and "inf" gives nothing.
std::optional<float> clamped_level(std::string_view rest, float lo, float hi) {
    const auto v = float_number(util::trim(rest));
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v < lo ? lo : (*v > hi ? hi : *v);
}

// Splits at the first two spaces, so the message keeps its own: "12 1500 CQ TEST" gives 12, 1500
// and "CQ TEST". A doubled space before the frequency makes that part empty, and the command is
// refused.
std::optional<RemoteCmd> reply(std::string_view rest) {
    const std::size_t a = rest.find(' ');
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t b = rest.find(' ', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    const auto period = signed_number(rest.substr(0, a));
    const auto hz = float_number(rest.substr(a + 1, b - a - 1));
    std::string message = util::trim(rest.substr(b + 1));
    if (!period || !hz || message.empty()) return std::nullopt;
    return Reply{*period, *hz, std::move(message)};
}

// Reads one key=value pair per line and never fails: lines without "=" and unknown keys are
// skipped. A repeated id keeps the last value, while a repeated field is added again.
LogSave log_save(std::string_view rest) {
    static constexpr std::string_view FIELDS[] = {"call", "grid", "sent", "rcvd", "name", "power", "comment"};
    LogSave save;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string line = util::trim(raw);
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Decoded only after the split into lines and at "=", so an escaped line break or "="
        // stays in the value: "comment=a%3Db" gives "a=b".
        std::string value = util::trim(url_decode(line.substr(eq + 1)));
        if (key == "id") {
            save.id = std::move(value);
            continue;
        }
        for (const std::string_view f : FIELDS) {
            if (key == f) {
                save.fields.emplace_back(key, std::move(value));
                break;
            }
        }
    }
    return save;
}

}  // namespace

// Returns nothing for an unknown word or a bad argument. Words that take no argument ignore what
// follows, so "halt now" is still Halt.
std::optional<RemoteCmd> parse_cmd(std::string_view body) {
    const std::string text = util::trim(body);
    // Tested before the split at a space, because its arguments follow on new lines: in
    // "log_save\nid=7" the first word would be the whole text. The 8 is the length of "log_save".
    if (util::starts_with(text, "log_save")) return log_save(std::string_view(text).substr(8));
    const std::size_t space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string_view rest =
        space == std::string::npos ? std::string_view{} : std::string_view(text).substr(space + 1);
    if (word == "tx_on") return TxOn{};
    if (word == "tx_off") return TxOff{};
    if (word == "halt") return Halt{};
    if (word == "cq") return Cq{};
    if (word == "tune") return Tune{};
    if (word == "log_open") return LogOpen{};
    if (word == "log_cancel") {
        // The entry's id, when the page names the entry it cancels.
        const std::string id = util::trim(rest);
        if (id.empty()) return LogCancel{};
        // Only the first word counts as the id; without a blank, `find_first_of` gives npos and
        // the whole text is kept.
        return LogCancel{id.substr(0, id.find_first_of(" \t"))};
    }
    if (word == "sel") {
        const auto n = unsigned_number(util::trim(rest));
        // Accepts 0 to 5; a larger number is refused, not clamped as the levels are.
        if (!n || *n > 5) return std::nullopt;
        return Sel{static_cast<unsigned>(*n)};
    }
    if (word == "reply") return reply(rest);
    if (word == "rx_gain") {
        if (auto v = clamped_level(rest, -30.0f, 30.0f)) return RxGain{*v};
        return std::nullopt;
    }
    if (word == "tx_level") {
        if (auto v = clamped_level(rest, -40.0f, 0.0f)) return TxLevel{*v};
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kyb_wom::remote
