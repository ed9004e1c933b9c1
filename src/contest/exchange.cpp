#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "contest/contest.hpp"
#include "encode/encode.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::contest {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool all_digits(std::string_view w) { return std::all_of(w.begin(), w.end(), is_digit); }

// "5n9".
bool is_roundup_report(std::string_view w) { return w.size() == 3 && w[0] == '5' && is_digit(w[1]) && w[2] == '9'; }

// The exchange of the two words after the calls, first form that matches: Roundup, EU VHF, Field Day.
std::optional<Exchange> two_word_exchange(const std::string& x, const std::string& y, bool r) {
    if (is_roundup_report(x) && !y.empty() && std::all_of(y.begin(), y.end(), is_alnum)) return Exchange{x, y, r};
    // EU VHF sends report and four-digit serial run together.
    if (x.size() == 6 && all_digits(x) && is_grid6(y))
        return Exchange{x.substr(0, 2), fmt::format("{} {}", x.substr(2), y), r};
    // Sections are always looked up upper-cased; the class letter must already be upper case.
    if (fd_class(x) && is_section(util::to_upper(y))) return Exchange{"", fmt::format("{} {}", x, y), r};
    return std::nullopt;
}

// A call wrapped in hash brackets when it holds "/" and is not bracketed already.
std::string bracket_portable(const std::string& call) {
    if (call.find('/') != std::string::npos && !call.starts_with('<')) return fmt::format("<{}>", call);
    return call;
}

std::string bracketed(std::string_view call) { return fmt::format("<{}>", call); }

}  // namespace

std::string contest_rst(Contest contest, std::int32_t snr) {
    const auto s = std::clamp<std::int64_t>((static_cast<std::int64_t>(snr) + 36) / 6, 2, 9);
    switch (contest) {
        case Contest::ROUNDUP:
            return fmt::format("5{}9", s);
        case Contest::EU_VHF:
            return fmt::format("5{}", s);
        default:
            return "";
    }
}

std::optional<FdClass> fd_class(std::string_view word) { return encode::field_day_class(word); }

bool is_grid6(std::string_view word) { return encode::is_grid6(word); }

std::optional<Exchange> parse_exchange(std::string_view text) {
    auto words = util::split_ws(text);
    if (!words.empty() && words[0] == "TU;") words.erase(words.begin());
    if (words.size() < 4 || words[0] == "CQ") return std::nullopt;
    const bool r = words[2] == "R";
    const std::vector<std::string> exch(words.begin() + (r ? 3 : 2), words.end());
    if (exch.size() == 2) return two_word_exchange(exch[0], exch[1], r);
    // An "R" and a locator acknowledges the locator contests' exchange; a bare locator is a first answer.
    if (exch.size() == 1 && r && util::is_grid(exch[0])) return Exchange{"", exch[0], true};
    return std::nullopt;
}

std::optional<util::QsoStep> step(std::string_view text) {
    if (const auto ex = parse_exchange(text)) return ex->r ? 3 : 2;
    // Trailing blanks do not change the step, so a full trim serves for the leading ones.
    const std::string trimmed = util::trim(text);
    std::string_view rest = trimmed;
    while (rest.starts_with("TU; ")) rest.remove_prefix(4);
    return util::message_step(rest);
}

std::array<std::string, 6> messages(Contest contest, std::string_view own_call, std::string_view own_grid,
                                    std::string_view other_call, std::string_view report, std::string_view exchange,
                                    std::optional<std::string_view> ordinary_report) {
    std::array<std::string, 6> out;
    const std::string g4 = util::take_chars(own_grid, 4);
    const bool own_std = encode::is_standard_call(own_call);
    out[5] = own_std ? fmt::format("CQ {} {} {}", contest.cq_word(), own_call, g4) : fmt::format("CQ {}", own_call);
    if (other_call.empty()) return out;

    const bool other_std = encode::is_standard_call(other_call);
    std::string d(other_call);
    std::string m(own_call);
    if (!other_std) {
        d = bracketed(other_call);
    } else if (!own_std) {
        m = bracketed(own_call);
    }

    out[0] = fmt::format("{} {} {}", d, m, g4);
    if (ordinary_report) {
        out[1] = fmt::format("{} {} {}", d, m, *ordinary_report);
        out[2] = fmt::format("{} {} R{}", d, m, *ordinary_report);
    } else {
        switch (contest) {
            case Contest::EU_VHF: {
                const std::string x = fmt::format("{}{}", report, exchange);
                out[1] = fmt::format("<{}> <{}> {}", other_call, own_call, x);
                out[2] = fmt::format("<{}> <{}> R {}", other_call, own_call, x);
                break;
            }
            case Contest::ROUNDUP:
            case Contest::FIELD_DAY: {
                const std::string x = util::trim(fmt::format("{} {}", report, exchange));
                const std::string dp = bracket_portable(d);
                const std::string mp = bracket_portable(m);
                out[1] = fmt::format("{} {} {}", dp, mp, x);
                out[2] = fmt::format("{} {} R {}", dp, mp, x);
                break;
            }
            default:
                out[1] = fmt::format("{} {} {}", d, m, g4);
                out[2] = fmt::format("{} {} R {}", d, m, g4);
                break;
        }
    }

    // Sign-off: a standard partner of a non-standard own call is the one sent as a hash.
    if (other_std && !own_std) {
        d = bracketed(other_call);
        m = std::string(own_call);
    }
    out[3] = fmt::format("{} {} RR73", d, m);
    out[4] = fmt::format("{} {} 73", d, m);
    return out;
}

}  // namespace kyb_wom::contest
