// The contest state of the engine: switching contests, the exchange to send, the check of a logged contest
// QSO, the value of a caller, the partner's recalled exchange, the worked tables and the next caller.

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/contest_ui/contest_state.hpp"
#include "app/engine/engine_rules.hpp"
#include "app/kyb_app.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Entries searched for an exchange sent a moment ago, and how long ago it may be.
constexpr std::size_t SENT_SEARCH = 20;
// In seconds, so 15 minutes; an entry exactly that old is no longer used.
constexpr double SENT_WITHIN = 900.0;
// A waiting contest caller older than this many periods is not answered any more.
constexpr std::int64_t WAITING_PERIODS = 5;

}  // namespace

// Trimmed and upper case, so the exchange, its check and the points all work from the same
// spelling of the locator.
std::string KybApp::own_grid() const { return util::to_upper(util::trim(my_grid)); }

void KybApp::set_contest(std::optional<contest::Contest> next) {
    // Choosing the contest that already runs must not go further, as the steps below drop the QSO
    // in progress and the waiting callers.
    if (contest::from_byte(contest) == next) return;
    // Set before the serial number is worked out below, because contest_log picks its session by
    // this value.
    contest = contest::to_byte(next);
    sim.contest = next;
    contest_state.queue.clear();
    contest_state.rr73_call.reset();
    plain_report = false;
    qso_active = false;
    dx_exchange2.clear();
    hounds.clear();
    callers.clear();
    if (!next) {
        toast("Contest spento: tornano i QSO normali", MUTED());
    } else {
        fh_mode = 0;
        // The typed contest name belongs to one kind of contest. Switching the same contest off
        // and on again keeps it.
        if (contest_config.kind != *next) {
            contest_config.kind = *next;
            contest_config.name.clear();
        }
        // The next number continues the session still in progress. Sent numbers 3, 12 and 7 give
        // 13; with no numbered QSO, or when contest_log finds no current session, it starts at 1.
        std::optional<std::uint32_t> highest;
        for (const contest::Qso& q : contest_log())
            if (auto n = contest_ui::serial_of(q.exch_sent)) highest = std::max(highest.value_or(0), *n);
        contest_config.serial = highest ? *highest + 1 : 1;
        toast(fmt::format("Contest {}: messaggi, sequenza e registro sono pronti", next->display_name()), VIOLET());
    }
    rebuild_worked();
    // Comes last, when contest, kind and serial number have their final values.
    gen_msgs();
}

// A repeat to a station just logged must carry the same report and number as before, although the
// serial number has moved on since. So the newest matching log entry is asked first, and a fresh
// exchange is made only when there is none.
std::pair<std::string, std::string> KybApp::contest_sent(contest::Contest c, std::string_view call) const {
    const double now = now_utc();
    const std::string band_text = band_label(band);
    const std::size_t n = std::min(log.size(), SENT_SEARCH);
    for (std::size_t k = 0; k < n; ++k) {
        const LogEntry& e = log[log.size() - 1 - k];
        // Call, band and contest must all match. The time test is written negated so that an entry
        // whose time is not a number is passed over too.
        if (e.call != call || e.band != band_text || e.contest != c.key() || !(now - e.time_off < SENT_WITHIN))
            continue;
        if (!e.exch_sent.empty()) return {e.rst_sent, e.exch_sent};
        // The newest match decides: if it holds no sent exchange, older entries are not tried.
        break;
    }
    return {contest::contest_rst(c, report_snr), contest_config.my_exchange(c, own_grid())};
}

// Changes the entry in place. An entry whose contest key is empty or unknown is left as it is.
void KybApp::contest_check(LogEntry& e) {
    const auto c = contest::Contest::from_key(e.contest);
    if (!c) return;
    e.exch_rcvd = util::to_upper(util::trim(e.exch_rcvd));
    e.exch_sent = util::to_upper(util::trim(e.exch_sent));
    // Where the locator is the exchange, the received exchange is taken from the first four
    // characters of the entry's locator, replacing whatever was there.
    if (locator_is_exchange(*c)) e.exch_rcvd = util::take_chars(e.grid, 4);
    // Without a received exchange the QSO stays an ordinary one: clearing the contest key keeps it
    // out of the sessions, and the early return leaves the serial number unused.
    if (e.exch_rcvd.empty()) {
        e.contest.clear();
        e.exch_sent.clear();
        return;
    }
    // The number only ever moves up. With 5 as the next number, a sent "0007" makes it 8 and a
    // sent "0003" leaves it at 5. A sent exchange that does not begin with a number changes
    // nothing.
    if (*c == contest::Contest::ROUNDUP || *c == contest::Contest::EU_VHF) {
        if (auto n = contest_ui::serial_of(e.exch_sent))
            contest_config.serial = std::max(contest_config.serial, *n + 1);
    }
}

// Returns whether the caller would be a new multiplier and how many points it would give, judged
// from the locator and exchange last decoded from it. contest_state.mults must be up to date,
// which contest_refresh sees to.
std::pair<bool, std::uint32_t> KybApp::contest_value(contest::Contest c, std::string_view call) const {
    const std::string key(call);
    std::optional<std::string> grid;
    if (auto it = contest_state.grids.find(key); it != contest_state.grids.end()) grid = it->second;
    std::string exchange;
    if (auto it = contest_state.exchanges.find(key); it != contest_state.exchanges.end())
        exchange = it->second.exchange;
    const auto mult = c.mult(call, grid.value_or(""), band_label(band), exchange);
    const bool new_mult = mult && !contest_state.mults.contains(*mult);
    // In these three contests points are asked for even when no locator has been heard. In the
    // others an unknown locator counts 0 points.
    const bool always_points =
        c == contest::Contest::ROUNDUP || c == contest::Contest::FIELD_DAY || c == contest::Contest::NA_VHF;
    const std::uint32_t points = (always_points || grid) ? c.points(own_grid(), grid.value_or("")) : 0;
    return {new_mult, points};
}

// Fills the partner's fields with what was already decoded from that call. The old values are
// cleared first, even outside a contest, so that nothing of the previous partner remains.
void KybApp::contest_recall() {
    plain_report = false;
    dx_exchange2.clear();
    if (!contest::from_byte(contest)) return;
    if (auto it = contest_state.exchanges.find(dx_call); it != contest_state.exchanges.end()) {
        dx_report = it->second.report;
        dx_exchange2 = it->second.exchange;
    }
    // A locator already filled in wins over the remembered one.
    if (dx_grid.empty()) {
        auto it = contest_state.grids.find(dx_call);
        dx_grid = it != contest_state.grids.end() ? it->second : std::string();
    }
}

void KybApp::contest_refresh() {
    // Raised even with no contest running, and before contest_log is called. An edit that leaves
    // the number of entries the same would otherwise go unseen by the cached sessions.
    ++log_generation;
    contest_state.bands.clear();
    contest_state.mults.clear();
    contest_state.score = contest::Score{};
    const auto running = contest::from_byte(contest);
    if (!running) return;
    const auto qsos = contest_log();
    for (const contest::Qso& q : qsos) {
        // Calls are stored in upper case, and contest_next_caller looks them up by the sender as
        // decoded.
        contest_state.bands[util::to_upper(q.call)].insert(contest::band_number(q.band));
        if (auto key = running->mult(q.call, q.grid, q.band, q.exch_rcvd)) contest_state.mults.insert(std::move(*key));
    }
    contest_state.score = contest::score(*running, own_grid(), qsos);
}

std::optional<sim::Decode> KybApp::contest_next_caller() {
    const auto running = contest::from_byte(contest);
    if (!running || !qso_active) return std::nullopt;
    // Taking the whole queue empties it. Callers that are too old are thus dropped for good, and
    // only those not chosen are put back at the end.
    std::vector<sim::Decode> waiting = std::exchange(contest_state.queue, {});
    // In slot 20 a caller from period 15 is still kept (5) and one from 14 is dropped (6). The
    // signed conversion keeps the difference from wrapping around.
    std::erase_if(waiting, [&](const sim::Decode& d) {
        return static_cast<std::int64_t>(slot) - static_cast<std::int64_t>(d.period) > WAITING_PERIODS;
    });
    if (waiting.empty()) return std::nullopt;

    const std::uint32_t band_no = contest::band_number(band_label(band));
    using Key = std::tuple<bool, bool, std::uint32_t, std::int32_t>;
    // Tuples compare from left to right, so a station not yet worked on this band beats everything
    // else, then a new multiplier, then points, then signal strength. A new station with 1 point
    // at -18 goes before a worked one with a new multiplier at +5.
    auto key_of = [&](const sim::Decode& d) -> Key {
        const std::string from = util::sender(d.text).value_or("");
        auto it = contest_state.bands.find(from);
        const bool new_on_band = it == contest_state.bands.end() || !it->second.contains(band_no);
        const auto [new_mult, points] = contest_value(*running, from);
        return {new_on_band, new_mult, points, d.snr};
    };
    std::vector<std::pair<Key, sim::Decode>> ranked;
    ranked.reserve(waiting.size());
    // The key is complete before the decode is moved, since std::move is only a cast and the move
    // happens when the pair is built.
    for (sim::Decode& d : waiting) ranked.emplace_back(key_of(d), std::move(d));
    // Ascending, so the best caller ends up at the back. As the sort is stable, the one later in
    // the queue wins between equal keys.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    sim::Decode best = std::move(ranked.back().second);
    ranked.pop_back();
    for (auto& [key, d] : ranked) contest_state.queue.push_back(std::move(d));
    return best;
}

}  // namespace kyb_wom::app
