#pragma once
// One logged QSO of the station log (known to the application as app::LogEntry).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contest/contest.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::logbook {

// Times are corrected UTC seconds since 1970.
struct LogEntry {
    std::string time_text;  // "%d/%m/%Y %H:%M" (UTC) of time_off
    std::string call;       // trimmed, upper case
    std::string grid;       // 4 or 6 characters as received, or empty
    std::string mode;       // "FT8", "FT4" or "FT2"
    std::string band;       // band name and " m", e.g. "20 m"
    double freq_mhz = 0.0;  // dial plus transmit audio frequency
    double time_on = 0.0;
    double time_off = 0.0;  // identifies the entry towards the online logbook
    std::string rst_sent;
    std::string rst_rcvd;
    std::string power;  // watts, decimal
    std::string name;
    std::string comment;
    std::string contest;  // contest key, empty for a normal QSO
    std::string exch_sent;
    std::string exch_rcvd;
    std::optional<bool> uploaded;  // online-logbook upload: none = never tried
    // Unique within one run of the program and never written to the file: several QSOs can end in the same
    // second (Fox operation), so uploads and their results name an entry by this rather than by time_off.
    std::uint64_t id = 0;

    LogEntry clone() const { return *this; }

    // The report column: report and exchange, the exchange without a trailing six-character locator
    // (which has its own column).
    static std::string shown(std::string_view report, std::string_view exchange) {
        std::size_t blank = exchange.rfind(' ');
        if (blank != std::string_view::npos && contest::is_grid6(exchange.substr(blank + 1)))
            exchange = exchange.substr(0, blank);
        std::string joined(report);
        joined += ' ';
        joined += exchange;
        return util::trim(joined);
    }

    bool operator==(const LogEntry&) const = default;
};

}  // namespace kyb_wom::logbook
