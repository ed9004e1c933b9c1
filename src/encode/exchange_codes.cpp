/*
 * Tests whether upper-case words have the shape of a Field Day class or a locator, and splits a
 * class into its count and letter for the contest packer.
 */
#include "encode/exchange_codes.hpp"

#include "encode/words.hpp"
#include "util/messages.hpp"

namespace kyb_wom::encode {

std::optional<FieldDayClass> field_day_class(std::string_view word) {
    if (word.size() < 2) return std::nullopt;
    const char letter = word.back();
    if (letter < 'A' || letter > 'H') return std::nullopt;
    const std::string_view digits = word.substr(0, word.size() - 1);
    if (!all_digits(digits)) return std::nullopt;
    std::uint32_t count = 0;
    for (char c : digits) {
        count = count * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit so that a long digit string cannot overflow count. "17B" ends
        // as 17 transmitters and letter 1.
        if (count > 32) return std::nullopt;
    }
    if (count < 1) return std::nullopt;
    return FieldDayClass{count, static_cast<std::uint32_t>(letter - 'A')};
}

bool is_grid4(std::string_view word) { return util::is_grid(word); }

bool is_grid6(std::string_view word) {
    const auto sub = [](char c) { return c >= 'A' && c <= 'X'; };
    return word.size() == 6 && is_grid4(word.substr(0, 4)) && sub(word[4]) && sub(word[5]);
}

}  // namespace kyb_wom::encode
