#pragma once
// The station log of a busy station: n QSOs over the years, about 250 bytes of ADIF each, with varied calls,
// bands, modes, operators' names (some with accented letters), upload marks and a few contest QSOs.

#include <string>
#include <vector>

#include "logbook/adif.hpp"

namespace kyb_wom::testing {

inline std::vector<logbook::LogEntry> busy_log(std::size_t n) {
    std::vector<logbook::LogEntry> log;
    log.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        logbook::LogEntry e;
        e.call = "Q" + std::to_string(i % 10) + "X" + std::string(1, static_cast<char>('A' + i % 26)) +
                 std::to_string(i % 997);
        e.grid = i % 3 ? "JO40" : "";
        e.mode = i % 5 ? "FT8" : "FT4";
        e.band = i % 2 ? "20 m" : "40 m";
        e.freq_mhz = 14.074 + static_cast<double>(i % 3000) / 1e6;
        e.time_off = 1'600'000'000.0 + static_cast<double>(i) * 180.0;
        e.time_on = e.time_off - 75.0;
        e.time_text = logbook::display_time(e.time_off);
        e.rst_sent = "-10";
        e.rst_rcvd = "-07";
        e.power = "50";
        static constexpr const char* NAMES[] = {"José", "Anna", "Jürgen", "Zoë", "Bob"};
        e.name = NAMES[i % 5];
        if (i % 4 == 0) e.uploaded = true;
        if (i % 50 == 0) {
            e.contest = "WW-DIGI";
            e.exch_sent = "JN35";
            e.exch_rcvd = "JO40";
        }
        log.push_back(std::move(e));
    }
    return log;
}

}  // namespace kyb_wom::testing
