#pragma once
// The Log tab's test QSO as pure functions: the entry it sends and the toast that reports it.

#include <cstdint>
#include <string_view>

#include "app/cards/bars_logic.hpp"
#include "app/log_entry.hpp"
#include "util/result.hpp"

namespace kyb_wom::app {

// The test entry TEST1X on the band and mode, ending `now`, started a minute before.
LogEntry test_qso_entry(std::string_view band_text, std::string_view mode_name, double mhz, std::uint32_t power,
                        double now);
// "QSO di prova inviato a host:port" (accent), or the red text of a send that failed.
Shown test_qso_toast(std::string_view host, std::uint16_t port, const util::Status& sent);

}  // namespace kyb_wom::app
