#pragma once
// The contest tables of the running station: callers waiting during a QSO, the last RR73 sent, what was
// decoded from each call, and what the current session has worked and scored. Contest sessions are derived
// from the station log whenever they are needed; nothing of them is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/log_entry.hpp"
#include "contest/contest.hpp"
#include "sim/decode.hpp"

namespace kyb_wom::app::contest_ui {

struct ContestState {
    // Contest stations that called during a QSO with another station, at most one decode per sender.
    std::vector<sim::Decode> queue;
    // The call the last contest RR73 went to and until when (corrected time) a repeat of its report
    // switches transmission back on.
    std::optional<std::string> rr73_call;
    double rr73_until = 0.0;
    // The session picked in the Contest tab: its contest and the end time of its first entry, whole seconds.
    std::optional<std::pair<contest::Contest, std::int64_t>> session_pick;
    // Report and exchange last decoded from each call; locator last decoded from each call.
    std::unordered_map<std::string, contest::Exchange> exchanges;
    std::unordered_map<std::string, std::string> grids;
    // The current session: band numbers worked per call (upper case), multipliers worked, score.
    std::unordered_map<std::string, std::unordered_set<std::uint32_t>> bands;
    std::unordered_set<std::string> mults;
    contest::Score score;
};

// One contest session: positions in the station log, ascending by end time, all of one contest.
struct Session {
    std::vector<std::size_t> indices;
    contest::Contest contest = contest::Contest::WW_DIGI;
    bool operator==(const Session&) const = default;
};

// The sessions of the log as last grouped, with what they were grouped from.
struct SessionCache {
    std::size_t log_size = 0;
    double reset_mark = 0.0;
    std::uint64_t generation = 0;
    std::vector<Session> sessions;
};

// A new session starts after this pause between two entries of a contest.
inline constexpr double SESSION_GAP = 259200.0;

// The end time of a session's first entry as a session pick keeps it: whole seconds, NaN as 0.
std::int64_t pick_time(double end_time);

// The serial number an exchange begins with ("0012 JN45" gives 12).
std::optional<std::uint32_t> serial_of(std::string_view exchange);

// The contest entries of a log grouped into sessions, oldest session first; `reset_mark` is the time the
// operator restarted the contest from zero.
std::vector<Session> group_sessions(const std::vector<LogEntry>& log, double reset_mark);

}  // namespace kyb_wom::app::contest_ui
