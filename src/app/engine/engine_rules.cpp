// Small rules of the QSO engine shared by its files.

#include "app/engine/engine_rules.hpp"

#include <algorithm>

#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {
// (SNR + 30) / 2 toward zero, limited to 0..31.
std::int32_t half_steps(std::int32_t snr) {
    // Widened to 64 bits so that adding 30 cannot overflow. An SNR of -7 gives 23 / 2 = 11, and
    // -40 gives -5, raised to 0.
    const std::int64_t c = (static_cast<std::int64_t>(snr) + 30) / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(c, 0, 31));
}
}  // namespace

// The limit of 60 matters only at the top step: an SNR of 35 gives 31 steps, 62 cut to 60, so +30,
// where caller_report_value gives +32. An SNR of -7 gives -8 in both.
std::int32_t hound_report_value(std::int32_t snr) { return std::min(2 * half_steps(snr), 60) - 30; }

std::int32_t caller_report_value(std::int32_t snr) { return 2 * half_steps(snr) - 30; }

std::string strip_leading_r(std::string_view word) {
    const std::size_t n = word.find_first_not_of('R');
    // An empty word, or one made only of R characters, gives an empty string.
    return n == std::string_view::npos ? std::string() : std::string(word.substr(n));
}

std::string first_word(std::string_view text) {
    const auto words = util::split_ws(text);
    return words.empty() ? std::string() : words.front();
}

bool is_cq_text(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    // Blank text must leave here, since remove_prefix with npos would be undefined.
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    return text == "CQ" || text.starts_with("CQ ");
}

bool locator_is_exchange(contest::Contest c) {
    return c == contest::Contest::WW_DIGI || c == contest::Contest::ARRL_DIGI || c == contest::Contest::NA_VHF;
}

}  // namespace kyb_wom::app
