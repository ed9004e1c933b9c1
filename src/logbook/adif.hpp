#pragma once
// ADIF: the record of one log entry, the generic reader and its date-and-time reader.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logbook/log_entry.hpp"

namespace kyb_wom::logbook {

// What a record takes from the current settings rather than from the entry.
struct Station {
    std::string my_call;
    std::string my_grid;
    contest::Contest contest_kind = contest::Contest::WW_DIGI;  // the contest of the contest settings
    std::string contest_name;                                   // typed by the operator
};

// The ADIF record of an entry, "<NAME:len>value " fields closed by "<EOR>", no line end.
std::string adif_record(const LogEntry& entry, const Station& station);
// The same record appended to `out`, so that a whole log is built in one buffer.
void append_record(std::string& out, const LogEntry& entry, const Station& station);
// Room a typical record of the station log takes, for reserving buffers.
inline constexpr std::size_t RECORD_RESERVE = 320;

// One ADIF record: upper-case field name to value.
using Record = std::unordered_map<std::string, std::string>;

// The records of an ADIF text closed by "<EOR>", in file order. Works on the raw bytes (lengths count bytes);
// each name and value is decoded as UTF-8 afterwards, an invalid sequence becoming U+FFFD.
std::vector<Record> parse_adif(std::string_view bytes);

// Unix time of an ADIF date (YYYYMMDD) and time (HHMMSS or HHMM), UTC; none when they are no valid date and time.
std::optional<double> adif_time(std::string_view date, std::string_view time);

// The log entry of a record of the station log; none when CALL is missing or empty.
std::optional<LogEntry> entry_from_record(const Record& record);
// The entries of every record of an ADIF text, as entry_from_record of each record of parse_adif gives them,
// read in one pass without building the records.
std::vector<LogEntry> log_entries(std::string_view bytes);

// UTC time formats of the log: "%Y%m%d", "%H%M%S" and "%d/%m/%Y %H:%M" of floor(t); empty out of range.
std::string adif_date(double t);
std::string adif_clock(double t);
std::string display_time(double t);

}  // namespace kyb_wom::logbook
