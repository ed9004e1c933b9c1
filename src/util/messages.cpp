/*
 * Reads a message by splitting it at white space and judging the words by position and shape. The
 * CQ and DXpedition readers are tried before the plain "to from rest" form wherever the
 * transmitting station is wanted, because those forms put it elsewhere. Calls are returned without
 * their angle brackets, so a bracketed call compares equal to a plain one. No state is kept
 * between calls.
 */
#include "util/messages.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "util/utf8.hpp"

namespace kyb_wom::util {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_sign(char c) { return c == '+' || c == '-'; }

// "+NN" / "-NN".
bool is_signed_two_digits(std::string_view w) {
    return w.size() == 3 && is_sign(w[0]) && is_digit(w[1]) && is_digit(w[2]);
}

// An optional sign, then at least one digit and nothing else, fitting 32 bits.
std::optional<std::int32_t> parse_i32(std::string_view w) {
    std::string_view digits = w;
    if (!digits.empty() && is_sign(digits[0])) digits.remove_prefix(1);
    // This also refuses a lone sign, and it makes reading w[0] below valid.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
    // from_chars takes "-" but not "+".
    std::string_view body = w[0] == '+' ? digits : w;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // A digit string too large for 32 bits, such as "2147483648", sets ec and gives none.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::optional<QsoStep> step_of_third_word(std::string_view w) {
    // Can go first because is_grid refuses "RR73", which then reaches case 4 below.
    if (is_grid(w)) return 1;
    switch (w.size()) {
        case 2:
            if (w == "73") return 5;
            return std::nullopt;
        case 3:
            if (is_signed_two_digits(w)) return 2;
            if (w == "RRR") return 4;
            return std::nullopt;
        case 4:
            // "R-05" is a report with the acknowledging R in front: step 3, where "-05" alone is
            // step 2.
            if (w[0] == 'R' && is_signed_two_digits(w.substr(1))) return 3;
            if (w == "RR73") return 4;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string clean_call(std::string_view word) {
    auto bracket = [](char c) { return c == '<' || c == '>'; };
    while (!word.empty() && bracket(word.front())) word.remove_prefix(1);
    while (!word.empty() && bracket(word.back())) word.remove_suffix(1);
    return std::string(word);
}

std::optional<std::string> addressee(std::string_view text) {
    const auto words = split_ws(text);
    if (words.empty() || words[0] == "CQ") return std::nullopt;
    return clean_call(words[0]);
}

std::optional<std::pair<std::string, std::string>> cq_caller(std::string_view text) {
    auto words = split_ws(text);
    for (auto& w : words) w = clean_call(w);
    if (words.empty() || words[0] != "CQ") return std::nullopt;
    switch (words.size()) {
        case 2:
            return std::pair{words[1], std::string()};
        case 3:
            if (is_grid(words[2])) return std::pair{words[1], words[2]};
            // "CQ DX K1ABC": the modifier comes first.
            return std::pair{words[2], std::string()};
        // "CQ DX K1ABC FN42" gives K1ABC and FN42; the last word is passed on without a locator
        // check.
        case 4:
            return std::pair{words[2], words[3]};
        default:
            return std::nullopt;
    }
}

std::optional<Dxped> parse_dxped(std::string_view text) {
    const auto words = split_ws(text);
    // The semicolon belongs to the second word, and the bracket must still be there, so this test
    // runs before clean_call.
    if (words.size() != 5 || words[1] != "RR73;" || !words[3].starts_with('<')) return std::nullopt;
    const auto report = parse_i32(words[4]);
    if (!report) return std::nullopt;
    // "A RR73; B <C> -08" gives done_call A, next_call B, sender C and report -8.
    return Dxped{clean_call(words[0]), clean_call(words[2]), clean_call(words[3]), *report};
}

std::optional<std::string> sender(std::string_view text) {
    // The order matters: the second word of "CQ DX K1ABC" is "DX", and that of a DXpedition
    // message is "RR73;", neither of them the sender.
    if (auto cq = cq_caller(text)) return std::move(cq->first);
    if (auto dx = parse_dxped(text)) return std::move(dx->sender);
    const auto words = split_ws(text);
    if (words.size() < 2) return std::nullopt;
    return clean_call(words[1]);
}

bool is_for(std::string_view text, std::string_view call) {
    // In a DXpedition message the first word is the completed call, so the message counts as meant
    // for both that call and the next one.
    if (const auto to = addressee(text); to && *to == call) return true;
    const auto dx = parse_dxped(text);
    return dx && dx->next_call == call;
}

std::optional<QsoStep> message_step(std::string_view text) {
    const auto words = split_ws(text);
    if (words.empty()) return std::nullopt;
    if (words[0] == "CQ") return 0;
    if (words.size() == 1) return std::nullopt;
    // "call call" alone is the first answer, whatever the second word is.
    if (words.size() == 2) return 1;
    return step_of_third_word(words[2]);
}

bool is_grid(std::string_view word) {
    auto letter = [](char c) { return c >= 'A' && c <= 'R'; };
    // "RR73" has the shape of a locator but ends a QSO.
    return word.size() == 4 && letter(word[0]) && letter(word[1]) && is_digit(word[2]) && is_digit(word[3]) &&
           word != "RR73";
}

std::string fmt_report(std::int32_t snr) {
    // Clamping keeps the magnitude to two digits: -5 gives "-05", 42 gives "+30" and 0 gives
    // "+00".
    const std::int32_t clamped = std::clamp(snr, -30, 30);
    const std::int32_t mag = std::abs(clamped);
    std::string out(1, snr < 0 ? '-' : '+');
    out += static_cast<char>('0' + mag / 10);
    out += static_cast<char>('0' + mag % 10);
    return out;
}

}  // namespace kyb_wom::util
