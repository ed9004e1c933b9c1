// 77-bit message packing: normalisation, then the message forms tried in a fixed order, with
// free text as the last resort.

#include <algorithm>
#include <initializer_list>

#include "encode/encode.hpp"
#include "encode/exchange_codes.hpp"
#include "encode/special_upper.hpp"
#include "encode/words.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::encode {

namespace {

// A character's position is its base-42 digit in free text, so the order is part of the coding and
// the blank must stay at 0.
constexpr std::string_view FREE_TEXT_ALPHABET = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?";
// 42^13 lies between 2^70 and 2^71, so 13 characters are the most that the 71-bit field can hold.
constexpr std::size_t FREE_TEXT_LENGTH = 13;
// 38^11 is below 2^58, the width of the full call field.
constexpr std::size_t FULL_CALL_LENGTH = 11;

// Values of the 15-bit field of standard messages beyond the locators.
constexpr std::uint32_t VALUE_REPORT_BASE = 32400;
// Locators use 0 to 32399 (18 * 18 * 100 values). The four values from here are codes 1 to 4 above
// VALUE_REPORT_BASE, and parse_report starts at 5, so the meanings do not overlap.
constexpr std::uint32_t VALUE_NONE = 32401;
constexpr std::uint32_t VALUE_RRR = 32402;
constexpr std::uint32_t VALUE_RR73 = 32403;
constexpr std::uint32_t VALUE_73 = 32404;

// Full upper-casing: a character with a multi-character upper case (ß gives SS) is expanded first, and
// the one-to-one mapping does the rest.
std::string upper_full(std::string_view text) {
    // Pure ASCII text has no multi-character upper case, so the table search can be skipped.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return util::to_upper(text);
    std::string expanded;
    expanded.reserve(text.size());
    for (char32_t cp : util::code_points(text)) {
        // The binary search needs SPECIAL_UPPER sorted by its from member. It returns the first
        // entry not below cp, hence the equality test that follows.
        const auto special = std::lower_bound(SPECIAL_UPPER.begin(), SPECIAL_UPPER.end(), cp,
                                              [](const SpecialUpper& s, char32_t c) { return s.from < c; });
        if (special != SPECIAL_UPPER.end() && special->from == cp) {
            for (char32_t c : special->to) expanded += util::encode_utf8(c);
        } else {
            expanded += util::encode_utf8(cp);
        }
    }
    return util::to_upper(expanded);
}

// One message field: the low width bits of value are sent, and higher bits are dropped by
// push_bits.
struct Field {
    U128 value;
    unsigned width;
};

// The message bits of fields laid out one after another.
Bits layout(std::initializer_list<Field> fields) {
    // Nothing here checks the total, so the widths in each caller's list must add up to 77. A
    // standard message, for example, has 28 + 1 + 28 + 1 + 1 + 15 + 3.
    Bits bits;
    bits.reserve(77);
    for (const Field& f : fields) push_bits(bits, f.value, f.width);
    return bits;
}

bool is_hashed_call(std::string_view word) { return is_bracketed(word) && chkcall(unbracketed(word)); }
bool has_slash(std::string_view word) { return word.find('/') != std::string_view::npos; }
bool has_suffix(std::string_view word) { return word.ends_with("/R") || word.ends_with("/P"); }

// Drops the error text of pack28, since a call that does not fit makes one message form decline
// and leaves the later forms to be tried.
std::optional<std::uint32_t> call_field(std::string_view word) {
    auto value = pack28(word);
    if (!value) return std::nullopt;
    return *value;
}

// "CQ DX K1ABC FN42" is sent as "CQ_DX K1ABC FN42": the modifier travels inside the CQ field.
void join_cq_modifier(std::vector<std::string>& words) {
    // The third word must be a standard call and the second must not be one. "CQ K1ABC FN42"
    // therefore stays as it is, because FN42 is no call and K1ABC is not a modifier.
    if (words.size() >= 3 && words[0] == "CQ" && is_standard_call(words[2]) && !is_standard_call(words[1])) {
        words[0] = "CQ_" + words[1];
        words.erase(words.begin() + 1);
    }
}

// ---- Standard messages

struct LastWord {
    std::uint32_t value;
    bool r_flag;
};

// 15-bit value and R flag of the last word of a standard message; `after_r` when a separate "R" precedes it.
std::optional<LastWord> standard_last_word(std::string_view word, bool after_r) {
    // RR73 also has the letters and digits of a locator but has its own value, so it is settled
    // before the locator test.
    if (word == "RR73") return LastWord{VALUE_RR73, after_r};
    if (is_grid4(word)) {
        // FN42 gives 5 * 1800 + 13 * 100 + 4 * 10 + 2 = 10342.
        const auto v = static_cast<std::uint32_t>((word[0] - 'A') * 1800 + (word[1] - 'A') * 100 +
                                                  (word[2] - '0') * 10 + (word[3] - '0'));
        return LastWord{v, after_r};
    }
    if (word.starts_with('+') || word.starts_with('-')) {
        if (auto code = parse_report(word))
            return LastWord{VALUE_REPORT_BASE + static_cast<std::uint32_t>(*code), false};
        return std::nullopt;
    }
    // The R is cut off and the sign kept: "R-10" parses as -10, code 25, and gives 32425 with the
    // R flag set.
    if (word.starts_with("R+") || word.starts_with("R-")) {
        if (auto code = parse_report(word.substr(1))) {
            return LastWord{VALUE_REPORT_BASE + static_cast<std::uint32_t>(*code), true};
        }
        return std::nullopt;
    }
    if (word == "RRR") return LastWord{VALUE_RRR, false};
    if (word == "73") return LastWord{VALUE_73, false};
    return std::nullopt;
}

// The first word may be a call or one of the CQ, DE and QRZ forms. A "CQ_" word passes on its
// prefix alone; pack28 later decides whether the modifier is valid.
bool standard_first_word(std::string_view word) {
    return is_standard_call(word) || word == "DE" || word == "CQ" || word == "QRZ" || word.starts_with("CQ_") ||
           is_hashed_call(word);
}

// ---- Contest messages

// EU VHF contest: hashed calls, report and serial in one six-digit number, six-character locator.
std::optional<Bits> pack_eu_vhf(const std::vector<std::string>& words, bool r_flag, std::uint32_t number,
                                std::string_view grid) {
    const std::string_view call1 = words[0];
    const std::string_view call2 = words[1];
    if (!is_hashed_call(call1) || !is_hashed_call(call2)) return std::nullopt;
    // The number is a two-digit report from 52 to 59 followed by a four-digit serial, which must
    // fit 11 bits. 590003 is sent as 59 - 52 = 7 and serial 3.
    if (number < 520000 || number > 599999 || number % 10000 > 2047) return std::nullopt;
    // These read grid without any test, so the caller must have passed it through is_grid6 first.
    const auto letter = [&](std::size_t i) { return static_cast<std::uint32_t>(grid[i] - 'A'); };
    const auto digit = [&](std::size_t i) { return static_cast<std::uint32_t>(grid[i] - '0'); };
    // The weights are products of the place sizes 18, 18, 10, 10, 24 and 24. IO91NP gives 9153543,
    // and the highest locator, 18662399, fits the 25 bits.
    const std::uint32_t locator =
        letter(0) * 1036800 + letter(1) * 57600 + digit(2) * 5760 + digit(3) * 576 + letter(4) * 24 + letter(5);
    return layout({{hash_call(unbracketed(call1), 12), 12},
                   {hash_call(unbracketed(call2), 22), 22},
                   {r_flag, 1},
                   {number / 10000 - 52, 3},
                   {number % 10000, 11},
                   {locator, 25},
                   {5, 3}});
}

// RTTY Roundup: report 5x9 and a serial number or a state or province.
std::optional<Bits> pack_roundup(std::uint32_t call_a, std::uint32_t call_b, bool r_flag, std::uint32_t report,
                                 std::string_view exchange) {
    std::uint32_t serial_or_state = 0;
    if (auto state = code_position(ROUNDUP_STATES, exchange)) {
        // Serials stay below 8000 and states start at 8001, so one 13-bit field tells them apart.
        // AL is 8001 and DC, the last entry, is 8065.
        serial_or_state = 8001 + *state;
    } else {
        std::string_view digits = exchange;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        auto serial = parse_unsigned(digits);
        if (!serial || *serial >= 8000) return std::nullopt;
        serial_or_state = *serial;
    }
    // Reports have the form 5x9 with x from 2 to 9, and x - 2 is sent in 3 bits: 559 gives 3.
    if (report < 529 || report > 599 || report % 10 != 9) return std::nullopt;
    return layout(
        {{0, 1}, {call_a, 28}, {call_b, 28}, {r_flag, 1}, {(report / 10) % 10 - 2, 3}, {serial_or_state, 13}, {3, 3}});
}

// ARRL Field Day: transmitter count and class, ARRL section.
std::optional<Bits> pack_field_day(std::uint32_t call_a, std::uint32_t call_b, bool r_flag, std::string_view cls,
                                   std::string_view section) {
    const auto fd = field_day_class(cls);
    if (!fd) return std::nullopt;
    const auto position = code_position(FIELD_DAY_SECTIONS, section);
    if (!position) return std::nullopt;
    // Four bits hold 16 counts, so the type selector chooses between 1-16 (selector 3) and 17-32
    // (selector 4). "2A" is sent as count 1, letter 0, selector 3, and "17B" as count 0, letter 1,
    // selector 4.
    const bool many = fd->transmitters > 16;
    return layout({{call_a, 28},
                   {call_b, 28},
                   {r_flag, 1},
                   {fd->transmitters - (many ? 17 : 1), 4},
                   {fd->letter, 3},
                   {*position + 1, 7},
                   {many ? 4u : 3u, 3},
                   {0, 3}});
}

// A slash is refused outside brackets because the Roundup and Field Day layouts have no bit for a
// /R or /P suffix.
bool is_contest_call(std::string_view word) {
    return is_hashed_call(word) || (is_standard_call(word) && !has_slash(word));
}

// ---- Non-standard calls

// Base-38 value of a call right-aligned in 11 characters.
std::uint64_t full_call_value(std::string_view call) {
    // Leading places count as 0, so a short call keeps the value of its own characters; hash_call
    // instead fills at the end. The call must have at most 11 characters, which the callers ensure
    // through chkcall.
    std::uint64_t value = 0;
    for (std::size_t i = call.size(); i < FULL_CALL_LENGTH; ++i) value *= 38;
    for (char c : call) value = value * 38 + hash_char_value(static_cast<unsigned char>(c));
    return value;
}

// The call of a CQ with a non-standard call: 5 to 11 characters, otherwise as chkcall.
bool cq_full_call(std::string_view call) { return call.size() >= 5 && chkcall(call); }

// The codes start at 1 because 0 in the same two bits means that no acknowledgement was given.
std::optional<std::uint32_t> acknowledgement(std::string_view word) {
    if (word == "RRR") return 1u;
    if (word == "RR73") return 2u;
    if (word == "73") return 3u;
    return std::nullopt;
}

// One call travels as a 12-bit hash and the other spelled out in 58 bits. The order bit is set
// when the hashed call is the second word, and cq marks a call to everyone.
Bits nonstandard_layout(std::string_view hashed, std::string_view full, bool order, std::uint32_t ack, bool cq) {
    return layout({{hash_call(hashed, 12), 12}, {full_call_value(full), 58}, {order, 1}, {ack, 2}, {cq, 1}, {4, 3}});
}

}  // namespace

std::optional<Bits> pack_dxped(const std::vector<std::string>& words) {
    // The form is two calls around "RR73;", then a bracketed call and a report, as in "K1ABC RR73;
    // W9XYZ <KH1/KH7Z> -08".
    if (words.size() != 5 || words[1] != "RR73;" || !is_bracketed(words[3])) return std::nullopt;
    const auto snr = parse_signed(words[4]);
    if (!snr || !is_standard_call(words[0]) || !is_standard_call(words[2])) return std::nullopt;
    const auto call1 = call_field(words[0]);
    const auto call2 = call_field(words[2]);
    if (!call1 || !call2) return std::nullopt;
    return layout({{*call1, 28},
                   {*call2, 28},
                   {hash_call(unbracketed(words[3]), 10), 10},
                   {static_cast<std::uint32_t>(dxped_code(*snr)), 5},
                   {1, 3},
                   {0, 3}});
}

std::optional<Bits> pack_standard(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 4) return std::nullopt;
    const std::string_view a = words[0];
    const std::string_view b = words[1];
    if (!standard_first_word(a) || !(is_standard_call(b) || is_hashed_call(b))) return std::nullopt;
    // A bracketed call next to a word with a slash is declined here, which leaves it to
    // pack_nonstandard, where one call is hashed and the other is spelled out.
    if ((a.starts_with('<') && has_slash(b)) || (b.starts_with('<') && has_slash(a))) return std::nullopt;
    if (words.size() == 4 && words[2] != "R") return std::nullopt;

    // A message of two words keeps this value, which stands for no locator, report or
    // acknowledgement.
    LastWord last{VALUE_NONE, false};
    if (words.size() >= 3) {
        auto parsed = standard_last_word(words.back(), words.size() == 4);
        if (!parsed) return std::nullopt;
        last = *parsed;
    }
    const auto call_a = call_field(a);
    const auto call_b = call_field(b);
    if (!call_a || !call_b) return std::nullopt;
    // The suffix bit beside each call says just that a suffix is there; the type in the last three
    // bits tells /P (2) from /R (1).
    const bool portable = a.ends_with("/P") || b.ends_with("/P");
    return layout({{*call_a, 28},
                   {has_suffix(a), 1},
                   {*call_b, 28},
                   {has_suffix(b), 1},
                   {last.r_flag, 1},
                   {last.value & 0x7FFFu, 15},
                   {portable ? 2u : 1u, 3}});
}

std::optional<Bits> pack_contest(const std::vector<std::string>& words) {
    bool r_flag = false;
    // An R is accepted in third place of five words only; with four words, the last two are the
    // exchange itself.
    if (words.size() == 5 && words[2] == "R") {
        r_flag = true;
    } else if (words.size() != 4 || words[2] == "R") {
        return std::nullopt;
    }
    const std::string_view exchange1 = words[words.size() - 2];
    const std::string_view exchange2 = words.back();
    // The exchange's shape picks the contest: six digits with a six-character locator for EU VHF,
    // three digits for the Roundup, and anything else is tried as a Field Day class.
    const auto number = parse_unsigned(exchange1);

    // This comes before the contest call test because EU VHF sends both calls as hashes and makes
    // its own check that they are bracketed.
    if (number && exchange1.size() == 6 && is_grid6(exchange2)) return pack_eu_vhf(words, r_flag, *number, exchange2);

    if (!is_contest_call(words[0]) || !is_contest_call(words[1])) return std::nullopt;
    const auto call_a = call_field(words[0]);
    const auto call_b = call_field(words[1]);
    if (!call_a || !call_b) return std::nullopt;
    if (number && exchange1.size() == 3) return pack_roundup(*call_a, *call_b, r_flag, *number, exchange2);
    return pack_field_day(*call_a, *call_b, r_flag, exchange1, exchange2);
}

std::optional<Bits> pack_nonstandard(const std::vector<std::string>& words) {
    if (words.size() != 2 && words.size() != 3) return std::nullopt;
    const std::string_view word1 = words[0];
    const std::string_view word2 = words[1];
    const std::string_view call1 = unbracketed(word1);
    const std::string_view call2 = unbracketed(word2);

    if (word1 == "CQ") {
        // A CQ has one call, which fills both the hash and the full field, and there is no room
        // for a locator or any third word.
        if (words.size() != 2 || !cq_full_call(call2)) return std::nullopt;
        return nonstandard_layout(call2, call2, false, 0, true);
    }
    if (!chkcall(call1) || !chkcall(call2)) return std::nullopt;
    // Two standard calls do not need this form, so what pack_standard declined for them goes on to
    // free text.
    if (is_standard_call(call1) && is_standard_call(call2)) return std::nullopt;

    std::uint32_t ack = 0;
    if (words.size() == 3) {
        auto parsed = acknowledgement(words[2]);
        if (!parsed) return std::nullopt;
        ack = *parsed;
    }
    // The brackets choose the call to hash. If both words have them, this test wins and the second
    // call is spelled out.
    if (word1.starts_with('<')) return nonstandard_layout(call1, call2, false, ack, false);
    if (word2.starts_with('<')) return nonstandard_layout(call2, call1, true, ack, false);
    // Without brackets nothing says which call to shorten, so the form declines.
    return std::nullopt;
}

util::Result<Bits> pack_free_text(std::string_view text) {
    const std::vector<char32_t> chars = util::code_points(text);
    // The limit counts code points, not bytes, so an accented letter counts once here and is
    // refused by the alphabet below.
    if (chars.size() > FREE_TEXT_LENGTH) {
        return util::Err{"testo libero troppo lungo (max 13 caratteri): " + util::sanitize_utf8(text)};
    }
    U128 value;
    // Short text is right-aligned behind blanks of value 0: "A" alone ends as 11, its position in
    // the alphabet.
    for (std::size_t i = chars.size(); i < FREE_TEXT_LENGTH; ++i) value = value.mul_add(42, 0);
    for (char32_t c : chars) {
        // The range test comes before the cast, since narrowing a larger code point to char could
        // turn it into an allowed character.
        const std::size_t index = c < 0x80 ? FREE_TEXT_ALPHABET.find(static_cast<char>(c)) : std::string_view::npos;
        if (index == std::string_view::npos) return util::Err{"carattere non ammesso: " + util::encode_utf8(c)};
        value = value.mul_add(42, static_cast<std::uint32_t>(index));
    }
    return layout({{value, 71}, {0, 3}, {0, 3}});
}

util::Result<Bits> pack77(std::string_view text) {
    const std::string normalised = upper_full(util::trim(text));
    std::vector<std::string> words = util::split_ws(normalised);
    if (words.empty()) return util::Err{"messaggio vuoto"};
    join_cq_modifier(words);
    // The first form that accepts the words wins, so the order decides how a text that fits
    // several forms is sent. Each step gets the words with the CQ modifier already joined.
    for (auto step : {pack_dxped, pack_standard, pack_contest, pack_nonstandard}) {
        if (auto bits = step(words)) return *std::move(bits);
    }
    // Uses the text from before the word split, so inner blanks survive and a joined "CQ_" word is
    // not seen here. Its error becomes the result for the whole message.
    return pack_free_text(normalised);
}

}  // namespace kyb_wom::encode
