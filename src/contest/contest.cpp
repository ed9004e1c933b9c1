/*
 * Holds the rules that differ between the six contests: names, bands, points and multipliers.
 * Fixed properties come from one table indexed by the contest's value, while computed rules switch
 * on that value. Points rest on locator distance or a constant, and multipliers are text keys, so
 * equal keys stand for the same multiplier. Nothing here changes shared state, so calls may come
 * in any order.
 */
#include "contest/contest.hpp"

#include <algorithm>
#include <cmath>

#include "util/numeric.hpp"
#include "util/utc_time.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::contest {

namespace {

struct Definition {
    std::string_view key;
    std::string_view display_name;
    std::string_view cq_word;
    std::string_view rules;
    bool multiplies;
};

// The rows must follow the order of Contest::Value, because definition() uses that value as the
// index.
constexpr std::array<Definition, 6> DEFINITIONS{{
    {"WW-DIGI", "World Wide Digi", "WW",
     "Si scambia il locatore. Un punto a QSO più uno ogni 3000 km; moltiplicatori: i campi (JN, FN…) su ogni banda.",
     true},
    {"ARRL-DIGI", "ARRL Digital", "TEST",
     "Si scambia il locatore. Un punto a QSO più uno ogni 500 km; nessun moltiplicatore.", false},
    {"ROUNDUP", "FT / RTTY Roundup", "RU",
     "Si scambiano rapporto e numero progressivo (USA e Canada danno lo stato). Un punto a QSO; moltiplicatori: "
     "stati, province e paesi, una volta sola.",
     true},
    {"FIELD-DAY", "ARRL Field Day", "FD",
     "Si scambiano classe e sezione (fuori dal Nord America: 1D DX). Due punti a QSO.", false},
    {"EU-VHF", "VHF Europa", "TEST",
     "Si scambiano rapporto, numero progressivo e locatore a 6 caratteri. Un punto al chilometro.", false},
    {"NA-VHF", "VHF Nord America", "TEST",
     "Si scambia il locatore. Un punto a QSO; moltiplicatori: i locatori su ogni banda.", true},
}};

const Definition& definition(Contest c) { return DEFINITIONS[c.index()]; }

constexpr std::array<std::uint32_t, 6> HF_BANDS{10, 15, 20, 40, 80, 160};
constexpr std::array<std::uint32_t, 7> DIGI_BANDS{6, 10, 15, 20, 40, 80, 160};
constexpr std::array<std::uint32_t, 4> WARC_AND_60{12, 17, 30, 60};
constexpr std::array<std::uint32_t, 2> VHF_BANDS{2, 6};

// NA-VHF contest names by month (January first).
constexpr std::array<std::string_view, 12> NA_VHF_NAMES{"ARRL-VHF-JAN", "ARRL-VHF-JAN", "ARRL-VHF-JUN", "ARRL-VHF-JUN",
                                                        "ARRL-VHF-JUN", "ARRL-VHF-JUN", "CQ-VHF",       "CQ-VHF",
                                                        "ARRL-VHF-SEP", "ARRL-VHF-SEP", "ARRL-VHF-JUN", "ARRL-VHF-JUN"};

template <std::size_t N>
bool contains(const std::array<std::uint32_t, N>& set, std::uint32_t n) {
    return std::find(set.begin(), set.end(), n) != set.end();
}

// 1..12; a time outside the calendar counts as January.
unsigned utc_month(double time) {
    // The conversion saturates because a plain cast of a double outside the integer range is
    // undefined.
    const util::UtcTime t = util::utc_time(util::sat_cast<std::int64_t>(time));
    return util::to_tm(t) ? t.month : 1;
}

// Distance between two locators, 0 when either has no position.
double km_between(std::string_view a, std::string_view b) {
    const auto d = util::distance_bearing(a, b);
    // An unknown distance counts as 0 km, so WW-DIGI and ARRL-DIGI still give the one basic point.
    return d ? d->km : 0.0;
}

// Distance between the squares (first four characters) of two locators.
double square_km(std::string_view a, std::string_view b) {
    return km_between(util::take_chars(util::trim(a), 4), util::take_chars(util::trim(b), 4));
}

// floor(km / step) + 1, saturating.
std::uint32_t one_plus_floor(double value) {
    const auto whole = util::sat_cast<std::uint32_t>(std::floor(value));
    // Adding 1 to the largest value would wrap to 0. Example: 6500 km at 3000 km a step is 2.17,
    // floored to 2, so 3 points.
    return whole == UINT32_MAX ? whole : whole + 1;
}

// "{} {}" of the first `n` characters of the locator, upper-cased, and the band number.
std::optional<std::string> grid_mult(std::string_view grid, std::size_t n, std::string_view band) {
    // A locator that is too short brings no multiplier. With n = 2, "jn35" on "20 m" gives "JN
    // 20"; the band number makes the key count once per band.
    if (grid.size() < n) return std::nullopt;
    return util::to_upper(util::take_chars(grid, n)) + " " + std::to_string(band_number(band));
}

// The call up to and including its last ASCII digit: the prefix of a call the table does not know.
std::optional<std::string> call_prefix(const std::string& call) {
    const auto last_digit = call.find_last_of("0123456789");
    if (last_digit == std::string::npos) return std::nullopt;
    return call.substr(0, last_digit + 1);
}

// A valid state or province wins whatever the call; otherwise the country counts. The key holds no
// band, so it is the same on every band.
std::optional<std::string> roundup_mult(std::string_view call, std::string_view exchange) {
    const std::string code = util::to_upper(util::trim(exchange));
    if (is_state(code)) return code;
    const std::string upper = util::to_upper(call);
    // The comparisons below depend on the exact Italian country names that this look-up returns.
    const std::string country = util::country_of(upper);
    // Stations in the USA and Canada count by the state or province they send.
    if (country == "Canada" || country == "Stati Uniti") return std::nullopt;
    // Using the prefix keeps different unknown countries apart: XX9ABC counts as XX9.
    if (country == util::UNKNOWN_COUNTRY) return call_prefix(upper);
    return country;
}

}  // namespace

std::optional<Contest> Contest::from_key(std::string_view key) {
    for (Contest c : ALL_CONTESTS) {
        if (definition(c).key == key) return c;
    }
    return std::nullopt;
}

std::string_view Contest::key() const { return definition(*this).key; }
std::string_view Contest::display_name() const { return definition(*this).display_name; }
std::string_view Contest::cq_word() const { return definition(*this).cq_word; }
std::string_view Contest::rules() const { return definition(*this).rules; }
bool Contest::multiplies() const { return definition(*this).multiplies; }

std::string Contest::default_name(double time) const {
    switch (value_) {
        case ROUNDUP:
            return utc_month(time) == 1 ? "ARRL-RTTY" : "FT-ROUNDUP";
        case FIELD_DAY:
            return "ARRL-FD";
        case EU_VHF:
            return "IARU-R1-VHF";
        case NA_VHF:
            // Months run from 1 to 12 and the array from 0; utc_month's fallback to January keeps
            // the index in range.
            return std::string(NA_VHF_NAMES[utc_month(time) - 1]);
        default:
            return std::string(key());
    }
}

std::uint32_t Contest::points(std::string_view own_grid, std::string_view other_grid) const {
    switch (value_) {
        case WW_DIGI:
            // Distance is measured between four-character squares here, so a longer locator does
            // not change the points.
            return one_plus_floor(square_km(own_grid, other_grid) / 3000.0);
        case ARRL_DIGI:
            return one_plus_floor(square_km(own_grid, other_grid) / 500.0);
        case FIELD_DAY:
            return 2;
        case EU_VHF: {
            // This contest uses the locators as given and awards nothing when either has no
            // position, unlike the distance contests above.
            const auto d = util::distance_bearing(own_grid, other_grid);
            return d ? one_plus_floor(d->km) : 0;
        }
        default:
            return 1;
    }
}

std::optional<std::string> Contest::mult(std::string_view call, std::string_view grid, std::string_view band,
                                         std::string_view exchange) const {
    switch (value_) {
        case WW_DIGI:
            return grid_mult(grid, 2, band);
        case NA_VHF:
            return grid_mult(grid, 4, band);
        case ROUNDUP:
            return roundup_mult(call, exchange);
        default:
            return std::nullopt;
    }
}

bool Contest::band_ok(std::string_view band) const {
    const std::uint32_t n = band_number(band);
    switch (value_) {
        case WW_DIGI:
        case ROUNDUP:
            return contains(HF_BANDS, n);
        case ARRL_DIGI:
            return contains(DIGI_BANDS, n);
        case FIELD_DAY:
            // Field Day excludes bands instead of listing them, so a text without a number, which
            // gives 0, passes here but fails in the other contests.
            return !contains(WARC_AND_60, n);
        default:
            return contains(VHF_BANDS, n);
    }
}

// Callers pass codes already trimmed and upper-cased.
bool is_state(std::string_view code) { return encode::code_position(STATES, code).has_value(); }
bool is_section(std::string_view code) { return encode::code_position(SECTIONS, code).has_value(); }

std::uint32_t band_number(std::string_view band) {
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < band.size() && band[i] >= '0' && band[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint64_t>(band[i] - '0');
        // Checked after each digit, so n is at most UINT32_MAX before the next multiplication and
        // the 64-bit value cannot overflow.
        if (n > UINT32_MAX) return 0;
    }
    return static_cast<std::uint32_t>(n);
}

}  // namespace kyb_wom::contest
