#pragma once
// How the running contest shapes the simulated QSOs.

#include <cstdint>
#include <optional>

#include "contest/contest.hpp"

namespace kyb_wom::sim {

using MaybeContest = std::optional<contest::Contest>;

// WW-DIGI, ARRL-DIGI and NA-VHF exchange the locator, so their QSOs have no report message.
inline bool locator_exchange(MaybeContest c) {
    return c &&
           (*c == contest::Contest::WW_DIGI || *c == contest::Contest::ARRL_DIGI || *c == contest::Contest::NA_VHF);
}

// ROUNDUP and FIELD-DAY answer a CQ with the exchange itself.
inline bool exchange_first(MaybeContest c) {
    return c && (*c == contest::Contest::ROUNDUP || *c == contest::Contest::FIELD_DAY);
}

// The step of a QSO's final message: 73 without a contest, RR73 in one.
inline std::uint8_t last_step(MaybeContest c) { return c ? 4 : 5; }

// The step a station in a QSO expects from its partner after sending `sent`.
inline std::uint8_t answer_step(MaybeContest c, std::uint8_t sent) {
    return sent == 1 && locator_exchange(c) ? 3 : static_cast<std::uint8_t>(sent + 1);
}

// Period parity, also for periods before 1970.
inline std::uint64_t parity_of(std::int64_t period) { return static_cast<std::uint64_t>(period) & 1U; }

}  // namespace kyb_wom::sim
