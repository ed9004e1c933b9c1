/*
 * Turns the contest settings into the exchange the station sends, checks them, and picks the
 * contest name for the log files. my_exchange falls back to a usable text when the state or
 * locator does not fit, while problem applies the same tests and returns an Italian message for
 * the user. Both compare trimmed, upper-cased text and leave the stored settings unchanged.
 */
#include <fmt/format.h>

#include <algorithm>

#include "contest/contest.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::contest {

namespace {

std::string trim_upper(std::string_view text) { return util::to_upper(util::trim(text)); }

// Serial numbers start at 1 and stop where the contest's field ends.
std::uint32_t serial_in(std::uint32_t serial, std::uint32_t highest) {
    // For the Roundup, 0 is sent as 1 and 8500 as 7999.
    return std::clamp<std::uint32_t>(serial, 1, highest);
}

// A free function beside the member of the same name.
bool is_fd_class(std::string_view word) { return fd_class(word).has_value(); }

constexpr std::uint32_t ROUNDUP_MAX_SERIAL = 7999;
constexpr std::uint32_t EU_VHF_MAX_SERIAL = 2047;

}  // namespace

std::string Config::my_exchange(Contest contest, std::string_view own_grid) const {
    const std::string grid = trim_upper(own_grid);
    switch (contest) {
        case Contest::ROUNDUP: {
            std::string code = trim_upper(state);
            if (is_state(code)) return code;
            // Without a valid state the serial goes out with at least four digits: 7 becomes
            // "0007".
            return fmt::format("{:04}", serial_in(serial, ROUNDUP_MAX_SERIAL));
        }
        case Contest::FIELD_DAY:
            return fmt::format("{} {}", trim_upper(fd_class), trim_upper(section));
        case Contest::EU_VHF: {
            // A shorter locator is completed with the subsquare at the middle of its square: JN35
            // gives JN35MM.
            const std::string locator = is_grid6(grid) ? grid : fmt::format("{}MM", util::take_chars(grid, 4));
            return fmt::format("{:04} {}", serial_in(serial, EU_VHF_MAX_SERIAL), locator);
        }
        default:
            return util::take_chars(grid, 4);
    }
}

std::optional<std::string> Config::problem(Contest contest, std::string_view own_grid) const {
    switch (contest) {
        case Contest::ROUNDUP: {
            const std::string code = util::trim(state);
            // An empty state is fine: my_exchange then sends the serial.
            if (!code.empty() && !is_state(util::to_upper(code)))
                return "Stato o provincia non validi: dall'Italia lascia la casella vuota.";
            return std::nullopt;
        }
        case Contest::FIELD_DAY:
            if (!is_fd_class(trim_upper(fd_class)))
                return "Classe non valida: un numero da 1 a 32 e una lettera, es. 1D.";
            if (!is_section(trim_upper(section))) return "Sezione non valida: dall'Italia scrivi DX.";
            return std::nullopt;
        case Contest::EU_VHF:
            if (!is_grid6(trim_upper(own_grid)))
                return "Serve il locatore a 6 caratteri (es. JN35AB): completalo nella scheda Stazione.";
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::string Config::name_for(Contest contest, double first_qso_time) const {
    const std::string typed = util::trim(name);
    // The typed name belongs to the contest selected in the settings, so a log of another contest
    // gets its default name.
    if (contest == kind && !typed.empty()) return util::to_upper(typed);
    return contest.default_name(first_qso_time);
}

}  // namespace kyb_wom::contest
