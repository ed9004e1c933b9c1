// What the displays and companion programs show about other stations: new countries, the current DX, and
// the time offset of a station's latest decode.

#include <algorithm>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {
// A station whose latest decode lies further back than this many activity rows counts as having
// none.
constexpr std::size_t DT_SEARCH_ROWS = 400;
}  // namespace

// Gives 2 for a country absent from worked_countries, 1 for one that is there without the current
// band's key, and 0 for nothing new. An unresolved country also gives 0, so it never shows up as
// new.
std::uint8_t KybApp::country_news(std::string_view call) const {
    const std::string country = util::country_of(call);
    if (country == util::UNKNOWN_COUNTRY) return 0;
    auto it = worked_countries.find(country);
    if (it == worked_countries.end()) return 2;
    return it->second.contains(band_key(band_label(band))) ? 0 : 1;
}

std::array<std::string, 3> KybApp::shown_dx() const {
    if (udp_log_held) return {udp_log_held->entry.call, udp_log_held->entry.grid, udp_log_held->entry.rst_sent};
    if (log_draft) return {log_draft->call, log_draft->grid, log_draft->rst_sent};
    // The plan's first station stands in only when no log is held or drafted.
    if (util::trim(dx_call).empty() || tx_sel == 5) {
        const auto focus = multi_focus();
        if (!focus.empty()) return {focus.front()[0], focus.front()[1], focus.front()[2]};
    }
    return {dx_call, dx_grid, util::fmt_report(report_snr)};
}

std::optional<float> KybApp::last_dt_of(std::string_view call) const {
    const std::size_t n = std::min(activity.size(), DT_SEARCH_ROWS);
    for (std::size_t k = 0; k < n; ++k) {
        // Rows that are no decode, and own ones, are skipped but still use up the search limit.
        const sim::Decode* d = activity[activity.size() - 1 - k].decode();
        if (!d || d->own) continue;
        if (util::sender(d->text) == call) return d->dt;
    }
    return std::nullopt;
}

}  // namespace kyb_wom::app
