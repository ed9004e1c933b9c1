#pragma once
// Small rules of the QSO engine shared by its files: report values, message words, time windows.

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/contest.hpp"

namespace kyb_wom::app {

// The report given to a multi-stream queue entry: the SNR rounded down to an even number within -30..+30.
std::int32_t hound_report_value(std::int32_t snr);
// The report of the double reply by the caller queue: the same rounding without the upper limit (up to +32).
std::int32_t caller_report_value(std::int32_t snr);
// The word without its leading "R" characters ("R-07" gives "-07", "RR73" gives "73").
std::string strip_leading_r(std::string_view word);
// The first whitespace-separated word of a text, empty when there is none.
std::string first_word(std::string_view text);
// The text begins, after leading blanks, with the word CQ.
bool is_cq_text(std::string_view text);

// Contests whose exchange is the locator (WW-DIGI, ARRL-DIGI, NA-VHF).
bool locator_is_exchange(contest::Contest c);

// How long ago a call may have been logged for the late-acknowledgement and double-reply rules.
inline constexpr double LATE_ACK_WINDOW = 600.0;
// The same QSO logged again within this time updates its entry.
inline constexpr double SAME_QSO_WINDOW = 900.0;

}  // namespace kyb_wom::app
