#pragma once
// Code lists and word tests of the contest message forms. A code's position in its list is its
// value on air, so the order is fixed by the protocol.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kyb_wom::encode {

// RTTY Roundup states and provinces, positions 0–64.
inline constexpr std::array<std::string_view, 65> ROUNDUP_STATES{
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE",  "FL", "GA", "HI", "ID", "IL",  "IN", "IA", "KS", "KY",
    "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",  "MT", "NE", "NV", "NH", "NJ",  "NM", "NY", "NC", "ND",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN",  "TX", "UT", "VT", "VA", "WA",  "WV", "WI", "WY", "NB",
    "NS", "QC", "ON", "MB", "SK", "AB", "BC", "NWT", "NF", "LB", "NU", "YT", "PEI", "DC"};

// ARRL sections of the Field Day, positions 0–85.
inline constexpr std::array<std::string_view, 86> FIELD_DAY_SECTIONS{
    "AB", "AK",  "AL",  "AR",  "AZ",  "BC",  "CO",  "CT",  "DE",  "EB",  "EMA", "ENY", "EPA", "EWA", "GA",
    "GH", "IA",  "ID",  "IL",  "IN",  "KS",  "KY",  "LA",  "LAX", "NS",  "MB",  "MDC", "ME",  "MI",  "MN",
    "MO", "MS",  "MT",  "NC",  "ND",  "NE",  "NFL", "NH",  "NL",  "NLI", "NM",  "NNJ", "NNY", "TER", "NTX",
    "NV", "OH",  "OK",  "ONE", "ONN", "ONS", "OR",  "ORG", "PAC", "PR",  "QC",  "RI",  "SB",  "SC",  "SCV",
    "SD", "SDG", "SF",  "SFL", "SJV", "SK",  "SNJ", "STX", "SV",  "TN",  "UT",  "VA",  "VI",  "VT",  "WCF",
    "WI", "WMA", "WNY", "WPA", "WTX", "WV",  "WWA", "WY",  "DX",  "PE",  "NB"};

// Position of a code in a list, or nothing.
template <std::size_t N>
constexpr std::optional<std::uint32_t> code_position(const std::array<std::string_view, N>& list,
                                                     std::string_view code) {
    for (std::size_t i = 0; i < N; ++i) {
        if (list[i] == code) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

// A Field Day class such as "2A" or "17B": transmitter count 1–32 and class letter A–H as 0–7.
struct FieldDayClass {
    std::uint32_t transmitters = 0;
    std::uint32_t letter = 0;
};
std::optional<FieldDayClass> field_day_class(std::string_view word);

// A four-character locator (A–R, A–R, 0–9, 0–9), upper case; "RR73" is not one.
bool is_grid4(std::string_view word);
// A six-character locator: a four-character one followed by two letters A–X.
bool is_grid6(std::string_view word);

}  // namespace kyb_wom::encode
