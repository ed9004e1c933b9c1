#pragma once
// What the ADIF export window shows for a state of its choices, as a pure function of the log.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/cards/bars_logic.hpp"
#include "app/log_entry.hpp"
#include "app/types.hpp"

namespace kyb_wom::app {

struct ExportView {
    std::optional<AdifExport::Bounds> bounds;     // none: the range is an error
    std::size_t count = 0;                        // entries in the range
    Shown count_line;                             // the count (green, amber at 0) or the range's error (red)
    std::optional<std::string> last_export_note;  // "Dall'ultimo export" only
    bool any_contest = false;                     // "Solo un contest…" is offered
};

ExportView export_view(const AdifExport& state, double now, double last_export, const std::vector<LogEntry>& log);

}  // namespace kyb_wom::app
