/*
 * Turns band and mode indices into labels and dial frequencies, and band names into look-up keys.
 */
#include "app/bands.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace kyb_wom::app {

std::string band_label(std::uint64_t band) { return fmt::format("{} m", band_row(band).name); }

double table_mhz(std::uint64_t band, std::uint8_t mode) {
    // MODES and dial_mhz both have three entries, so one bound serves both.
    return band_row(band).dial_mhz[mode < MODES.size() ? mode : 0];
}

std::string band_key(std::string_view band_name) {
    std::string joined;
    for (const std::string& part : util::split_ws(band_name)) joined += part;
    return util::to_lower(joined);
}

}  // namespace kyb_wom::app
