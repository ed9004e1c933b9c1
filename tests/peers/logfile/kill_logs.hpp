#pragma once
// The two logs the peer saves in turn: the busy log of 4000 QSOs, and the same with one QSO more and another
// station call (so that every record differs). Each whole file is one of their two texts.

#include <array>
#include <vector>

#include "logbook/log_file.hpp"
#include "support/busy_log.hpp"

namespace kyb_wom::testing {

inline const logbook::Station KILL_STATION{"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""};

inline std::array<std::vector<logbook::LogEntry>, 2> kill_logs() {
    auto longer = busy_log(4001);
    for (auto& e : longer) e.comment = "second";
    return {busy_log(4000), std::move(longer)};
}

}  // namespace kyb_wom::testing
