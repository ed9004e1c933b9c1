// The contest files for the organisers: Cabrillo 3.0 and EDI (REG1TEST). Both hold printable ASCII only and
// one QSO per line, whatever the log entries carry.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>

#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::contest {

namespace {

// Both formats end each line with CR LF on any platform, so the writers add CRLF themselves and
// never a bare newline.
constexpr std::string_view CRLF = "\r\n";
// The version stands as text here and again in EDI_END, so a version change has to reach both
// strings.
constexpr std::string_view CREATED_BY = "KYB-WOM v1.0.19";
constexpr std::string_view EDI_END = "[END;KYB-WOM 1.0.19]";

std::string upper_trim(std::string_view text) { return util::to_upper(util::trim(text)); }

// A value inside a QSO line: upper case, folded to ASCII, so a stray line end or accent cannot break the line.
std::string line_value(std::string_view text) { return ascii(util::to_upper(text)); }

// An empty report leaves a leading blank that the trim inside ascii removes, so "" with "3A EMA"
// gives "3A EMA".
std::string joined_exchange(std::string_view report, std::string_view exchange) {
    return line_value(fmt::format("{} {}", report, exchange));
}

// The two VHF bands are written as a fixed band number, 6 m as 50 and 2 m as 144. Other bands give
// whole kilohertz rounded down, so 7.0475 MHz becomes 7047.
std::string cabrillo_freq(const Qso& q) {
    const std::uint32_t band = band_number(q.band);
    if (band == 6) return "50";
    if (band == 2) return "144";
    return std::to_string(util::sat_cast<std::uint64_t>(std::floor(q.freq_mhz * 1000.0)));
}

// A log on a single band gives that band, such as "20M". Several bands give "ALL", and so does an
// empty log, because its set has no entry.
std::string band_category(std::span<const Qso> qsos) {
    std::set<std::uint32_t> bands;
    for (const Qso& q : qsos) bands.insert(band_number(q.band));
    return bands.size() == 1 ? fmt::format("{}M", *bands.begin()) : "ALL";
}

// A value that is blank after trimming writes no line at all, so optional settings left empty
// vanish from the header. Folding turns line ends inside a value into blanks, which keeps a
// multi-line address on its one line.
void header_line(std::string& out, std::string_view tag, std::string_view value) {
    const std::string folded = ascii(value);
    if (folded.empty()) return;
    out += fmt::format("{}: {}{}", tag, folded, CRLF);
}

// Tests the trimmed text but returns the value as it was given; header_line trims it later.
std::string or_default(std::string_view value, std::string_view fallback) {
    return util::trim(value).empty() ? std::string(fallback) : std::string(value);
}

}  // namespace

std::string cabrillo(Contest contest, const Config& config, std::string_view own_call, std::string_view own_grid,
                     std::span<const Qso> qsos) {
    const std::string call = upper_trim(own_call);
    const Score s = score(contest, own_grid, qsos);
    // EU VHF needs the six-character locator, the other contests only the four-character square:
    // "JN45AB" becomes "JN45".
    const std::string grid = util::take_chars(upper_trim(own_grid), contest == Contest::EU_VHF ? 6 : 4);

    std::string out;
    header_line(out, "START-OF-LOG", "3.0");
    header_line(out, "CREATED-BY", CREATED_BY);
    // The contest name depends on the time of the first QSO in the given order; an empty log asks
    // for it with time 0.
    header_line(out, "CONTEST", config.name_for(contest, qsos.empty() ? 0.0 : qsos.front().time));
    header_line(out, "CALLSIGN", call);
    header_line(out, "GRID-LOCATOR", grid);
    header_line(out, "LOCATION", or_default(config.location, "DX"));
    header_line(out, "CATEGORY-OPERATOR", config.operator_);
    // A checklog carries no assisted category, so the line is left out for it.
    if (config.operator_ != "CHECKLOG")
        header_line(out, "CATEGORY-ASSISTED", config.assisted ? "ASSISTED" : "NON-ASSISTED");
    header_line(out, "CATEGORY-BAND", band_category(qsos));
    header_line(out, "CATEGORY-MODE", "DIGI");
    header_line(out, "CATEGORY-POWER", config.power);
    header_line(out, "CATEGORY-STATION", "FIXED");
    header_line(out, "CATEGORY-TRANSMITTER", "ONE");
    header_line(out, "CLAIMED-SCORE", std::to_string(s.total));
    header_line(out, "CLUB", config.club);
    header_line(out, "NAME", config.op_name);
    header_line(out, "ADDRESS", config.address);
    header_line(out, "ADDRESS-CITY", config.city);
    header_line(out, "EMAIL", config.email);
    header_line(out, "OPERATORS", or_default(config.operators, call));
    header_line(out, "SOAPBOX", config.soapbox);

    // header_line folds its own values, but the QSO lines are formatted directly, so the call is
    // folded here once for all of them.
    const std::string mycall = line_value(call);
    for (const Qso& q : qsos) {
        // The widths are minimums: a longer call or exchange pushes the later columns to the right
        // and is never cut. All values are ASCII by now, so one byte is one column and the padding
        // lines up.
        out += fmt::format("QSO: {:>5} DG {} {:<13} {:<11} {:<13} {}{}", cabrillo_freq(q), fmt(q.time, "%Y-%m-%d %H%M"),
                           mycall, joined_exchange(q.rst_sent, q.exch_sent), line_value(q.call),
                           joined_exchange(q.rst_rcvd, q.exch_rcvd), CRLF);
    }
    // Written directly because header_line drops a tag whose value is empty.
    out += "END-OF-LOG:";
    out += CRLF;
    return out;
}

namespace {

// A field of an EDI record: ASCII, and never the field separator, so every record keeps its 15 fields.
std::string record_value(std::string_view text) {
    // The fold has to keep ";" since it is printable ASCII, so the separator is replaced in a
    // second step. "A;B" becomes "A?B".
    std::string v = ascii(text);
    std::replace(v.begin(), v.end(), ';', '?');
    return v;
}

// The EU VHF exchange holds serial and locator, and the record has a separate column for the
// locator. "0012 JN45AB" therefore gives "0012"; blank text gives an empty field.
std::string first_word(std::string_view text) {
    const auto words = util::split_ws(text);
    return words.empty() ? std::string() : words.front();
}

// One point for each kilometre begun: 312.4 km gives 313, and a distance of 0 still gives 1. When
// no distance can be worked out, the QSO gives 0.
std::uint32_t edi_points(std::string_view own_grid, std::string_view grid) {
    const auto d = util::distance_bearing(own_grid, grid);
    if (!d) return 0;
    return util::sat_cast<std::uint32_t>(std::floor(d->km) + 1.0);
}

// The country of a call for the EDI marks: the country table's, else the call up to its last digit.
std::string edi_country(const std::string& call) {
    // With a call the country table does not know, such as one shaped like "XX1ABC", the fallback
    // gives "XX1". A call without a digit gives an empty string.
    std::string c = util::country_of(call);
    if (c != util::UNKNOWN_COUNTRY) return c;
    const auto last_digit = call.find_last_of("0123456789");
    return last_digit == std::string::npos ? std::string() : call.substr(0, last_digit + 1);
}

// Filled by edi_records and read by edi for the header. The farthest entry points into the
// caller's log, so it must not outlive the QSOs passed to edi.
struct EdiTotals {
    std::uint64_t qsos = 0;
    std::uint64_t points = 0;
    std::size_t squares = 0;
    std::size_t countries = 0;
    std::optional<std::pair<const Qso*, std::uint32_t>> farthest;
};

// Expects QSOs of one band, because duplicates are found by call alone. Each QSO gets a line,
// duplicates too, while the totals count only first contacts.
std::string edi_records(std::string_view own_grid, const std::vector<const Qso*>& qsos, EdiTotals& t) {
    std::unordered_set<std::string> calls, squares, countries;
    std::uint32_t best = 0;
    std::string out;
    for (const Qso* q : qsos) {
        const std::string call = util::to_upper(q->call);
        const std::string grid = util::to_upper(q->grid);
        std::uint32_t points = 0;
        std::string new_square, new_country, dupe;
        // A repeated call is marked "D" and keeps 0 points. It skips the square and country sets,
        // so it can never claim a new one.
        if (!calls.insert(call).second) {
            dupe = "D";
        } else {
            points = edi_points(own_grid, grid);
            // Squares are compared by the first four characters, so "JN45AB" and "JN45CD" count
            // once. A shorter locator counts for no square.
            if (util::char_count(grid) >= 4 && squares.insert(util::take_chars(grid, 4)).second) new_square = "N";
            if (countries.insert(edi_country(call)).second) new_country = "N";
            ++t.qsos;
            t.points += points;
            // The strict comparison keeps the earliest QSO when distances tie, and a QSO with 0
            // points never becomes the farthest.
            if (points > best) {
                best = points;
                t.farthest = {q, points};
            }
        }
        // The time pattern brings its own ";" and fills two fields, so it must not pass through
        // record_value, which would turn that separator into "?". The two empty places in the
        // format are fields too; removing one would shift the columns after it.
        out += fmt::format("{};{};7;{};{};{};{};;{};{};;{};{};{}{}", fmt(q->time, "%y%m%d;%H%M"), record_value(call),
                           record_value(q->rst_sent), record_value(first_word(q->exch_sent)), record_value(q->rst_rcvd),
                           record_value(first_word(q->exch_rcvd)), record_value(grid), points, new_square, new_country,
                           dupe, CRLF);
    }
    t.squares = squares.size();
    t.countries = countries.size();
    return out;
}

}  // namespace

std::string edi(const Config& config, std::string_view own_call, std::string_view own_grid, std::uint32_t band,
                std::string_view power, std::span<const Qso> qsos) {
    // Holds pointers into the given log, in its order, without copying the entries.
    std::vector<const Qso*> on_band;
    for (const Qso& q : qsos)
        if (band_number(q.band) == band) on_band.push_back(&q);
    const std::string call = ascii(upper_trim(own_call));
    const std::string grid = upper_trim(own_grid);

    EdiTotals t;
    // The records are built before the header although they follow it in the file, because the
    // header keys need the totals collected here.
    const std::string records = edi_records(grid, on_band, t);
    // The first and last entries on the band give the period. Nothing is sorted here, so the log
    // has to arrive in time order for the dates to be right.
    const std::string tdate = on_band.empty() ? ""
                                              : fmt::format("{};{}", fmt(on_band.front()->time, "%Y%m%d"),
                                                            fmt(on_band.back()->time, "%Y%m%d"));
    // Call, locator and points of the farthest QSO. Without one, the two separators still mark
    // three empty fields.
    const std::string odx = t.farthest
                                ? fmt::format("{};{};{}", record_value(util::to_upper(t.farthest->first->call)),
                                              record_value(util::to_upper(t.farthest->first->grid)), t.farthest->second)
                                : ";;";
    // The keys are written in exactly this order. Unlike the Cabrillo header, a key with an empty
    // value still gets its line, as in "RAdr2=".
    const std::pair<std::string_view, std::string> keys[] = {
        {"TName", ascii(config.name_for(Contest::EU_VHF, on_band.empty() ? 0.0 : on_band.front()->time))},
        {"TDate", tdate},
        {"PCall", call},
        {"PWWLo", util::take_chars(ascii(grid), 6)},
        {"PExch", ""},
        {"PAdr1", ascii(config.address)},
        {"PAdr2", ascii(config.city)},
        {"PSect", config.operator_ == "SINGLE-OP" ? "SINGLE" : "MULTI"},
        {"PBand", band == 6 ? "50 MHz" : "144 MHz"},
        {"PClub", ascii(config.club)},
        {"RName", ascii(config.op_name)},
        {"RCall", call},
        {"RAdr1", ascii(config.address)},
        {"RAdr2", ""},
        {"RPoCo", ""},
        {"RCity", ascii(config.city)},
        {"RCoun", ""},
        {"RPhon", ""},
        {"RHBBS", ascii(config.email)},
        {"MOpe1", ascii(config.operators)},
        {"MOpe2", ""},
        {"STXEq", ""},
        {"SPowe", ascii(power)},
        {"SRXEq", ""},
        {"SAnte", ""},
        {"SAntH", ""},
        {"CQSOs", fmt::format("{};1", t.qsos)},
        {"CQSOP", std::to_string(t.points)},
        {"CWWLs", fmt::format("{};0;1", t.squares)},
        {"CWWLB", "0"},
        {"CExcs", "0;0;1"},
        {"CExcB", "0"},
        {"CDXCs", fmt::format("{};0;1", t.countries)},
        {"CDXCB", "0"},
        {"CToSc", std::to_string(t.points)},
        {"CODXC", odx},
    };

    std::string out = fmt::format("[REG1TEST;1]{}", CRLF);
    for (const auto& [key, value] : keys) out += fmt::format("{}={}{}", key, value, CRLF);
    out += fmt::format("[Remarks]{}", CRLF);
    // The remarks heading is written in any case, its text line only when something is left after
    // folding.
    if (const std::string remark = ascii(config.soapbox); !remark.empty()) out += fmt::format("{}{}", remark, CRLF);
    // This count is the number of record lines and includes duplicates, whereas CQSOs above leaves
    // them out.
    out += fmt::format("[QSORecords;{}]{}", on_band.size(), CRLF);
    out += records;
    out += fmt::format("{}{}", EDI_END, CRLF);
    return out;
}

}  // namespace kyb_wom::contest
