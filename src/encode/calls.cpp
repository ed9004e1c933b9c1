// Call fields, call hashes, report codes and the bit appender.

#include <cstddef>

#include "encode/encode.hpp"
#include "encode/words.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::encode {

namespace {

// The 22-bit hashes take 4194304 values from here, which ends exactly where STANDARD_BASE begins.
constexpr std::uint32_t HASHED_BASE = 2063592;    // first value of a call in angle brackets
constexpr std::uint32_t STANDARD_BASE = 6257896;  // first value of a standard call
// Values 0 to 2 are DE, QRZ and CQ; the 1000 three-digit modifiers fill 3 to 1002, just below
// CQ_LETTERS_BASE.
constexpr std::uint32_t CQ_NUMBER_BASE = 3;
constexpr std::uint32_t CQ_LETTERS_BASE = 1003;
constexpr std::uint64_t HASH_MULTIPLIER = 47055833459ull;

// Alphabets of the six places of an aligned standard call.
constexpr std::string_view CALL_PLACE_1 = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view CALL_PLACE_2 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view CALL_PLACE_3 = "0123456789";
constexpr std::string_view CALL_PLACE_4_6 = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::optional<std::uint32_t> cq_modifier_value(std::string_view rest) {
    if (rest.size() == 3 && all_digits(rest)) {
        return CQ_NUMBER_BASE +
               static_cast<std::uint32_t>((rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0'));
    }
    if (!rest.empty() && rest.size() <= 4 && all_letters(rest)) {
        std::uint32_t value = 0;
        // Example: "DX" gives 4 * 27 + 24 = 132, so CQ_DX becomes 1003 + 132 = 1135.
        for (std::size_t i = rest.size(); i < 4; ++i) value *= 27;  // right-aligned: leading blanks are 0
        for (char c : rest) value = value * 27 + static_cast<std::uint32_t>(c - 'A' + 1);
        return CQ_LETTERS_BASE + value;
    }
    return std::nullopt;
}

// Index of the last digit that is not the first character, or npos.
std::size_t last_digit_after_first(std::string_view call) {
    // The test runs before the decrement, so the scan stops at index 1 and an empty call does not
    // enter the loop.
    for (std::size_t i = call.size(); i-- > 1;) {
        if (is_digit(call[i])) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> base_call(std::string_view call) {
    if (call.size() > 1 && (call.ends_with("/R") || call.ends_with("/P"))) call.remove_suffix(2);
    if (call.size() < 3 || call.size() > 6) return std::nullopt;
    for (char c : call) {
        if (!is_digit(c) && !is_letter(c)) return std::nullopt;
    }
    const std::size_t digit = last_digit_after_first(call);
    // The digit must be able to land in the third place of the aligned call: index 1 as in K1ABC,
    // which pack28 shifts by one blank, or index 2 as in PA3XYZ.
    if (digit != 1 && digit != 2) return std::nullopt;
    // A prefix of digits alone is refused, so 111ABC is not a standard call although its last
    // digit is at index 2.
    if (all_digits(call.substr(0, digit))) return std::nullopt;
    const std::string_view suffix = call.substr(digit + 1);
    if (suffix.empty() || suffix.size() > 3 || !all_letters(suffix)) return std::nullopt;
    return std::string(call);
}

bool is_standard_call(std::string_view call) { return base_call(util::to_upper(util::trim(call))).has_value(); }

bool chkcall(std::string_view text) {
    if (text.size() < 3 || text.size() > 11) return false;
    bool digit = false;
    bool letter = false;
    for (char c : text) {
        if (is_digit(c)) {
            digit = true;
        } else if (is_letter(c)) {
            letter = true;
        } else if (c != '/') {
            return false;
        }
    }
    return digit && letter;
}

std::uint32_t hash_call(std::string_view call, unsigned bits) {
    // Zero bits would make the final shift 64 wide, which is undefined for a 64-bit value; more
    // than 32 would not fit the return type.
    if (bits == 0) return 0;
    if (bits > 32) bits = 32;
    const std::vector<char32_t> chars = util::code_points(util::to_upper(util::trim(call)));
    std::uint64_t n = 0;
    // The call is read as an 11-digit base-38 number, left-aligned: missing characters add 0 at
    // the end and characters past the eleventh are ignored. 38^11 fits in 64 bits.
    for (std::size_t i = 0; i < 11; ++i) {
        n = n * 38 + (i < chars.size() ? hash_char_value(chars[i]) : 0);
    }
    // The product wraps modulo 2^64 as unsigned arithmetic does, and the hash is its top bits.
    return static_cast<std::uint32_t>((n * HASH_MULTIPLIER) >> (64 - bits));
}

util::Result<std::uint32_t> pack28(std::string_view word) {
    if (is_bracketed(word)) return HASHED_BASE + hash_call(word.substr(1, word.size() - 2), 22);
    if (word == "DE") return 0u;
    if (word == "QRZ") return 1u;
    if (word == "CQ") return 2u;
    if (word.starts_with("CQ_")) {
        if (auto value = cq_modifier_value(word.substr(3))) return *value;
        return util::Err{"CQ non valido: " + std::string(word)};
    }
    const auto base = base_call(word);
    if (!base) return util::Err{"nominativo non standard: " + std::string(word)};

    // Align so that the call's last digit stands in the third place.
    std::string aligned = *base;
    // K1ABC becomes " K1ABC", while PA3XY keeps its start and is filled with a blank at the end.
    if (last_digit_after_first(aligned) == 1) aligned.insert(aligned.begin(), ' ');
    aligned.resize(6, ' ');

    const std::array<std::string_view, 6> places{CALL_PLACE_1,   CALL_PLACE_2,   CALL_PLACE_3,
                                                 CALL_PLACE_4_6, CALL_PLACE_4_6, CALL_PLACE_4_6};
    // Mixed-radix number whose base at each place is the size of that alphabet. For " K1ABC" the
    // steps are 0, 20, 201, 5428, 146558, 3957069, and STANDARD_BASE makes it 10214965. The
    // largest possible result is 2^28 - 1, so the field is filled exactly.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t index = places[i].find(aligned[i]);
        if (index == std::string_view::npos) return util::Err{"nominativo non valido: " + std::string(word)};
        value = value * static_cast<std::uint32_t>(places[i].size()) + static_cast<std::uint32_t>(index);
    }
    return STANDARD_BASE + value;
}

std::optional<std::int32_t> parse_report(std::string_view text) {
    const auto value = parse_signed(text);
    // Outside −50 to +49 dB a code would land on another meaning of the field (a locator or an
    // acknowledgement) and be read back as something never typed.
    if (!value || *value < -50 || *value > 49) return std::nullopt;
    const std::int32_t v = *value;
    // Gives 5 to 84 for -30 to +49 and 86 to 105 for -50 to -31. Codes 1 to 4 stay free for the
    // no-report, RRR, RR73 and 73 values of the standard message field.
    return v <= -31 ? v + 136 : v + 35;
}

std::int32_t dxped_report(std::int32_t snr) { return dxped_code(snr) * 2 - 30; }

void push_bits(Bits& bits, U128 value, unsigned n) {
    // Testing before decrementing lets the unsigned index reach 0 without wrapping inside the
    // loop.
    for (unsigned i = n; i-- > 0;) bits.push_back(value.bit(i) ? 1 : 0);
}

}  // namespace kyb_wom::encode
