#pragma once
// Reading FT8/FT4/FT2 message texts: who calls whom, the QSO step, CQ and DXpedition forms,
// Maidenhead locators, signal reports and the country of a call. Pure functions: a text
// they cannot read gives none, false or "?".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kyb_wom::util {

// QSO step, one numbering for the whole sequencer: 0 CQ, 1 locator, 2 report (or contest
// exchange), 3 "R" plus report (or exchange), 4 "RRR" or "RR73", 5 "73".
using QsoStep = std::uint8_t;

// The multi-stream form "A RR73; B <C> report".
struct Dxped {
    std::string done_call;  // the call whose QSO is completed
    std::string next_call;  // the call given a report next
    std::string sender;     // the transmitting station (bracketed in the text)
    std::int32_t report = 0;

    bool operator==(const Dxped&) const = default;
};

// Degrees, south and west negative.
struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};

// Kilometres and degrees clockwise from true north, [0, 360).
struct DistBearing {
    double km = 0.0;
    double bearing = 0.0;
};

struct CountryPrefix {
    std::string_view prefix;
    std::string_view name;
};

// Call prefixes and the Italian names of their countries; the longest matching prefix wins,
// the earlier row among equals.
extern const std::array<CountryPrefix, 82> COUNTRIES;

// The name country_of gives a call that matches no prefix.
inline constexpr std::string_view UNKNOWN_COUNTRY = "?";

// The word with every "<" and ">" removed from both ends.
std::string clean_call(std::string_view word);
// The called station; none for a CQ.
std::optional<std::string> addressee(std::string_view text);
// (calling station, locator or empty) of a CQ.
std::optional<std::pair<std::string, std::string>> cq_caller(std::string_view text);
std::optional<Dxped> parse_dxped(std::string_view text);
// The transmitting station.
std::optional<std::string> sender(std::string_view text);
// True when the message is meant for `call` (addressee, or the next call of a DXpedition message).
bool is_for(std::string_view text, std::string_view call);
std::optional<QsoStep> message_step(std::string_view text);
// Four-character locator, upper case, "RR73" excluded.
bool is_grid(std::string_view word);
// Centre of the square (4 characters) or sub-square (6 characters).
std::optional<LatLon> grid_to_latlon(std::string_view grid);
std::optional<DistBearing> distance_bearing(std::string_view from, std::string_view to);
// "-05", "+07": clamped to -30 … +30.
std::string fmt_report(std::int32_t snr);
// A name of COUNTRIES, or "?".
std::string country_of(std::string_view call);

}  // namespace kyb_wom::util
