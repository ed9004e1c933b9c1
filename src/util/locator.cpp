/*
 * Turns Maidenhead locators into the coordinates of their centre, and two locators into
 * great-circle distance and initial bearing on a sphere. Both ends pass through grid_to_latlon, so
 * an unreadable locator at either end gives no result.
 */
#include <cmath>

#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::util {

namespace {

constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double EARTH_DIAMETER_KM = 12742.0;

bool in_range(char c, char lo, char hi) { return c >= lo && c <= hi; }

}  // namespace

std::optional<LatLon> grid_to_latlon(std::string_view grid) {
    const std::string g = to_upper(trim(grid));
    if (g.size() < 4 || !in_range(g[0], 'A', 'R') || !in_range(g[1], 'A', 'R') || !in_range(g[2], '0', '9') ||
        !in_range(g[3], '0', '9'))
        return std::nullopt;
    LatLon p;
    // "JN61": J is 9 and N is 13, so the south-west corner is 180 - 180 + 12 = 12 east, 130 - 90 +
    // 1 = 41 north.
    p.lon = (g[0] - 'A') * 20.0 - 180.0 + (g[2] - '0') * 2.0;
    p.lat = (g[1] - 'A') * 10.0 - 90.0 + (g[3] - '0');
    if (g.size() >= 6 && in_range(g[4], 'A', 'X') && in_range(g[5], 'A', 'X')) {
        p.lon += (g[4] - 'A') / 12.0 + 1.0 / 24.0;
        p.lat += (g[5] - 'A') / 24.0 + 1.0 / 48.0;
    } else {
        // Half of the 2 by 1 degree square; an invalid fifth or sixth character also ends here.
        p.lon += 1.0;
        p.lat += 0.5;
    }
    return p;
}

std::optional<DistBearing> distance_bearing(std::string_view from, std::string_view to) {
    const auto a = grid_to_latlon(from);
    const auto b = grid_to_latlon(to);
    if (!a || !b) return std::nullopt;
    const double phi1 = a->lat * DEG_TO_RAD;
    const double phi2 = b->lat * DEG_TO_RAD;
    const double dlambda = (b->lon - a->lon) * DEG_TO_RAD;
    const double s_phi = std::sin((phi2 - phi1) / 2.0);
    const double s_lambda = std::sin(dlambda / 2.0);
    const double h = s_phi * s_phi + std::cos(phi1) * std::cos(phi2) * s_lambda * s_lambda;
    DistBearing r;
    // Haversine formula: the central angle is twice this atan2, hence the diameter.
    r.km = EARTH_DIAMETER_KM * std::atan2(std::sqrt(h), std::sqrt(1.0 - h));
    const double y = std::sin(dlambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dlambda);
    // atan2 gives -180 to 180; adding 360 before fmod turns -90 into 270.
    r.bearing = std::fmod(std::atan2(y, x) * RAD_TO_DEG + 360.0, 360.0);
    return r;
}

}  // namespace kyb_wom::util
