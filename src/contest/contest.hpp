#pragma once
// Rules of the six digital contests: names and keys, bands, QSO points and multipliers, the own
// exchange and its checks, recognition of a received exchange, contest QSO steps and messages,
// the score of a contest log, and the text helpers of the contest files. Pure functions only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "encode/exchange_codes.hpp"
#include "util/messages.hpp"

namespace kyb_wom::contest {

// One of the six contests. In memory "no contest" is std::optional<Contest>; NO_CONTEST_BYTE is
// only for files and 8-bit fields.
class Contest {
public:
    enum Value : std::uint8_t { WW_DIGI = 0, ARRL_DIGI = 1, ROUNDUP = 2, FIELD_DAY = 3, EU_VHF = 4, NA_VHF = 5 };

    constexpr Contest(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr std::uint8_t index() const { return value_; }
    static constexpr std::optional<Contest> from_index(std::uint8_t index) {
        if (index > NA_VHF) return std::nullopt;
        return Contest(static_cast<Value>(index));
    }

    // The settings key ("WW-DIGI" …), matched exactly and case-sensitively.
    static std::optional<Contest> from_key(std::string_view key);
    std::string_view key() const;
    // Label of the contest choice ("World Wide Digi" …).
    std::string_view display_name() const;
    // The word after "CQ" ("WW", "TEST", "RU", "FD").
    std::string_view cq_word() const;
    // One line of rules in Italian.
    std::string_view rules() const;
    // Contest name for the log files, by the UTC month of the first QSO (seconds since 1970).
    std::string default_name(double time) const;
    // Points of one QSO.
    std::uint32_t points(std::string_view own_grid, std::string_view other_grid) const;
    // Multiplier key that a QSO brings, if any.
    std::optional<std::string> mult(std::string_view call, std::string_view grid, std::string_view band,
                                    std::string_view exchange) const;
    // Whether QSOs on this band count.
    bool band_ok(std::string_view band) const;
    // Whether the total is points × multipliers (else the points alone).
    bool multiplies() const;

private:
    Value value_;
};

inline constexpr std::array<Contest, 6> ALL_CONTESTS{Contest::WW_DIGI,   Contest::ARRL_DIGI, Contest::ROUNDUP,
                                                     Contest::FIELD_DAY, Contest::EU_VHF,    Contest::NA_VHF};

inline constexpr std::uint8_t NO_CONTEST_BYTE = 255;
constexpr std::uint8_t to_byte(std::optional<Contest> contest) { return contest ? contest->index() : NO_CONTEST_BYTE; }
constexpr std::optional<Contest> from_byte(std::uint8_t byte) { return Contest::from_index(byte); }

// Roundup states and provinces, and Field Day sections; their order is their code on air.
inline constexpr const auto& STATES = encode::ROUNDUP_STATES;
inline constexpr const auto& SECTIONS = encode::FIELD_DAY_SECTIONS;
bool is_state(std::string_view code);
bool is_section(std::string_view code);

// The leading decimal number of a band text ("20 m" → 20); 0 when none or too large.
std::uint32_t band_number(std::string_view band);

// ---- Settings and the own exchange

struct Config {
    Contest kind = Contest::WW_DIGI;
    std::uint32_t serial = 1;  // next serial number to send
    double start = 0.0;        // restart mark, seconds since 1970
    std::string state;
    std::string fd_class = "1D";
    std::string section = "DX";
    bool auto_log = true;
    std::string name;                     // contest name typed for the log files
    std::string operator_ = "SINGLE-OP";  // operator category (settings key contest_operator)
    bool assisted = false;
    std::string power = "LOW";
    std::string location = "DX";
    std::string club;
    std::string op_name;
    std::string address;
    std::string city;
    std::string email;
    std::string operators;
    std::string soapbox;

    // The defaults (the same as a value-initialised Config).
    static Config defaults() { return Config{}; }

    std::string my_exchange(Contest contest, std::string_view own_grid) const;
    // What is wrong with the own exchange settings for this contest, if anything.
    std::optional<std::string> problem(Contest contest, std::string_view own_grid) const;
    // The typed name when it belongs to this contest, else the contest's default name.
    std::string name_for(Contest contest, double first_qso_time) const;

    bool operator==(const Config&) const = default;
};

// ---- Exchanges, steps and messages

using FdClass = encode::FieldDayClass;

// Received exchange of a decoded message; `report` is empty where the contest sends none.
struct Exchange {
    std::string report;
    std::string exchange;
    bool r = false;

    bool operator==(const Exchange&) const = default;
};

// The contest report ("579", "57") for an SNR; empty where the contest sends none.
std::string contest_rst(Contest contest, std::int32_t snr);
// Field Day class of an upper-case word ("1D", "12A").
std::optional<FdClass> fd_class(std::string_view word);
// Six-character locator, upper case.
bool is_grid6(std::string_view word);
std::optional<Exchange> parse_exchange(std::string_view text);
// QSO step of a message in a contest (2 exchange, 3 "R" and exchange).
std::optional<util::QsoStep> step(std::string_view text);

// The six transmit messages in slot order: Tx1 locator answer, Tx2 exchange, Tx3 "R" and exchange,
// Tx4 RR73, Tx5 73, Tx6 CQ. `ordinary_report` replaces the exchange when the other station answered
// with a plain signal report.
std::array<std::string, 6> messages(Contest contest, std::string_view own_call, std::string_view own_grid,
                                    std::string_view other_call, std::string_view report, std::string_view exchange,
                                    std::optional<std::string_view> ordinary_report);

// ---- Score and file texts

// The contest view of one logged QSO.
struct Qso {
    std::string call;
    std::string grid;
    std::string band;  // as the log holds it, e.g. "20 m"
    std::string rst_sent;
    std::string rst_rcvd;
    std::string exch_sent;
    std::string exch_rcvd;
    double time = 0.0;  // end time, seconds since 1970 UTC
    double freq_mhz = 0.0;

    bool operator==(const Qso&) const = default;
};

struct Score {
    std::uint64_t qsos = 0;
    std::uint64_t dupes = 0;
    std::uint64_t mults = 0;
    std::uint64_t total = 0;
    std::uint32_t points = 0;

    bool operator==(const Score&) const = default;
};

// Score of a contest log in log order: the first QSO with a call on a band counts, later ones are dupes.
Score score(Contest contest, std::string_view own_grid, std::span<const Qso> qsos);
// The UTC time formatted with a strftime pattern; empty outside the calendar.
std::string fmt(double time, std::string_view pattern);
// The text trimmed and folded to printable ASCII for the contest files.
std::string ascii(std::string_view text);

// ---- Contest files (CR LF lines, plain ASCII)

// The Cabrillo 3.0 log of one session, for every contest but EU-VHF.
std::string cabrillo(Contest contest, const Config& config, std::string_view own_call, std::string_view own_grid,
                     std::span<const Qso> qsos);
// The REG1TEST (EDI) file of the session's QSOs on one band (band number 6 or 2) of an EU-VHF session;
// `power` is the transmit power in watts as text.
std::string edi(const Config& config, std::string_view own_call, std::string_view own_grid, std::uint32_t band,
                std::string_view power, std::span<const Qso> qsos);

}  // namespace kyb_wom::contest
