// Contest sessions: runs of log entries of one contest that belong together in time.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "app/clock.hpp"
#include "app/contest_ui/contest_state.hpp"
#include "app/kyb_app.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app::contest_ui {

// Both the storing of a pick and the search for it go through this function, so a fraction of a
// second cannot make them differ: 1000.7 becomes 1000 on both sides.
std::int64_t pick_time(double end_time) {
    return std::isnan(end_time) ? 0 : util::sat_cast<std::int64_t>(std::trunc(end_time));
}

std::optional<std::uint32_t> serial_of(std::string_view exchange) {
    const auto words = util::split_ws(exchange);
    if (words.empty()) return std::nullopt;
    std::string_view w = words.front();
    // std::from_chars does not accept a leading plus sign, so one is removed here.
    if (w.starts_with('+')) w.remove_prefix(1);
    // The first word must consist of digits alone. This turns away "1D", a locator, and a "+" with
    // nothing after it.
    if (w.empty() || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), n);
    // Digits alone may still be too large for 32 bits: "4294967296" ends here without a number.
    if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
    return n;
}

std::vector<Session> group_sessions(const std::vector<LogEntry>& log, double reset_mark) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (!log[i].contest.empty()) order.push_back(i);
    // Sessions follow the end times, not the order of the log. The stable sort keeps entries with
    // the same time in log order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return log[a].time_off < log[b].time_off; });

    std::vector<Session> sessions;
    for (std::size_t i : order) {
        const auto c = contest::Contest::from_key(log[i].contest);
        if (!c) continue;
        const double t = log[i].time_off;
        // Only the latest session of the same contest is considered, so entries of two contests
        // that alternate in time do not break each other's sessions.
        auto latest =
            std::find_if(sessions.rbegin(), sessions.rend(), [&](const Session& s) { return s.contest == *c; });
        if (latest != sessions.rend()) {
            const double e = log[latest->indices.back()].time_off;
            // The restart separates entries on either side of it, however close. With the mark at
            // 1000, entries at 990 and 1010 part, and an entry at exactly 1000 belongs to the new
            // session.
            const bool straddles = e < reset_mark && reset_mark <= t;
            // The gap is 72 hours, measured from the session's last entry rather than its first,
            // so a session may last longer than that. A pause of exactly 72 hours already starts a
            // new one.
            if (t - e < SESSION_GAP && !straddles) {
                latest->indices.push_back(i);
                continue;
            }
        }
        // Each session is created holding one entry; the calls to front() and back() on its
        // indices elsewhere depend on this.
        sessions.push_back(Session{{i}, *c});
    }
    return sessions;
}

}  // namespace kyb_wom::app::contest_ui

namespace kyb_wom::app {

using contest_ui::Session;

std::vector<Session> KybApp::contest_sessions() const {
    // Grouping a long log takes milliseconds, too long for every frame of the Contest tab: the grouping is kept
    // until the log or the reset mark changes (every change of the log ends in contest_refresh).
    const contest_ui::SessionCache key{log.size(), contest_config.start, log_generation, {}};
    // The size alone would miss an edited entry, which is why the generation is compared as well.
    if (!session_cache || session_cache->log_size != key.log_size || session_cache->reset_mark != key.reset_mark ||
        session_cache->generation != key.generation) {
        session_cache = key;
        session_cache->sessions = contest_ui::group_sessions(log, contest_config.start);
    }
    return session_cache->sessions;
}

// The values are given by position, so their order here has to follow the order of the fields in
// contest::Qso.
contest::Qso KybApp::contest_qso(const LogEntry& e) {
    return contest::Qso{e.call,      e.grid,      e.band,     e.rst_sent, e.rst_rcvd,
                        e.exch_sent, e.exch_rcvd, e.time_off, e.freq_mhz};
}

std::vector<contest::Qso> KybApp::session_qsos(const Session& session) const {
    std::vector<contest::Qso> out;
    out.reserve(session.indices.size());
    for (std::size_t i : session.indices)
        if (i < log.size()) out.push_back(contest_qso(log[i]));
    return out;
}

// The QSOs that count for the current score and serial number. The result is empty with no contest
// running or when its newest session is over.
std::vector<contest::Qso> KybApp::contest_log() const {
    const auto running = contest::from_byte(contest);
    if (!running) return {};
    const double now = now_utc();
    const auto sessions = contest_sessions();
    auto newest =
        std::find_if(sessions.rbegin(), sessions.rend(), [&](const Session& s) { return s.contest == *running; });
    if (newest == sessions.rend()) return {};
    const double last = log[newest->indices.back()].time_off;
    // A session is over when its last entry is 72 hours old or lies before the restart time. After
    // a restart this returns nothing until a new contest QSO is logged, so the score begins at
    // zero.
    if (now - last >= contest_ui::SESSION_GAP || last < contest_config.start) return {};
    return session_qsos(*newest);
}

// The operator's pick comes first, then the newest session of the running contest, then the
// session that started last in any contest. Only a log without contest sessions gives nullopt.
std::optional<Session> KybApp::picked_session() const {
    const auto sessions = contest_sessions();
    if (const auto& pick = contest_state.session_pick) {
        // A pick whose first entry was removed or given another time matches nothing and falls
        // through to the choices below.
        for (const Session& s : sessions)
            if (s.contest == pick->first && contest_ui::pick_time(log[s.indices.front()].time_off) == pick->second)
                return s;
    }
    if (const auto running = contest::from_byte(contest)) {
        auto newest =
            std::find_if(sessions.rbegin(), sessions.rend(), [&](const Session& s) { return s.contest == *running; });
        if (newest != sessions.rend()) return *newest;
    }
    if (sessions.empty()) return std::nullopt;
    return sessions.back();
}

}  // namespace kyb_wom::app
