// Decode intake: one group of decodes of one period into the band-activity and receive-frequency lists, the
// waterfall labels, the heard calls and the learnt locators, with each message to the station routed either
// to the multi-stream queue or to the QSO state machine.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Turns one batch of decodes into list rows, labels, lookups and actions. add_decodes is the
// entry: it cleans the texts first, because later steps read words by position, then fills the
// lists and passes messages for the station to route_to_me. That chooses between hand_over, which
// feeds the state machine, and queue_caller, which updates the queue and may call replan early in
// a slot. replan changes the member state directly and puts it back when the new plan cannot
// replace audio already in use. Replayed decodes fill the lists but are neither looked up, sent
// out nor routed.
constexpr std::size_t ACTIVITY_LIMIT = 3000;
constexpr std::size_t ACTIVITY_TRIM = 500;
constexpr std::size_t RX_LIMIT = 1000;
constexpr std::size_t RX_TRIM = 200;
constexpr std::size_t LEARNT_LIMIT = 5000;
constexpr float RX_WINDOW_HZ = 60.0f;
constexpr std::size_t HEARD_LIMIT = 400;
constexpr double HEARD_AGE = 1800.0;
constexpr double LATE_73_WINDOW = 180.0;
constexpr double LATE_R_WINDOW = 600.0;
constexpr std::size_t RECENT_ENTRIES = 10;
// Label colour of a decode that is neither a CQ nor addressed to the station, the same in both looks.
constexpr Color OTHER_TAG = rgb(0xc8d2eb);

std::string own_call_of(const KybApp& app) { return util::to_upper(util::trim(app.my_call)); }

bool ascii_alnum_or_slash(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
}
bool has_digit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool has_ascii_letter(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A word of a message that names a station worth remembering as heard.
bool heard_word(std::string_view w) {
    if (w.size() < 3 || w.size() > 11) return false;
    if (w == "RR73" || w == "TEST" || w == "..." || w == "QRZ" || w == "RRR") return false;
    auto ar = [](char c) { return c >= 'A' && c <= 'R'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // A four-character locator such as JN45 has both letters and digits, so it would pass the test
    // below as a call.
    if (w.size() == 4 && ar(w[0]) && ar(w[1]) && digit(w[2]) && digit(w[3])) return false;
    return has_digit(w) && has_ascii_letter(w) && std::all_of(w.begin(), w.end(), ascii_alnum_or_slash);
}

// A stream calling CQ: never pinned by a re-plan, never required to survive one.
bool is_cq_stream(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // The space matters: a text that begins with a call such as CQ7ABC is not a CQ.
    return text == "CQ" || text.starts_with("CQ ");
}

template <class Map>
void cap_learnt(Map& map) {
    // Past the limit the whole table is dropped, including the entry just added, and learning
    // starts again from empty.
    if (map.size() > LEARNT_LIMIT) map.clear();
}

// Contest acknowledgements prefixed to the next message ("TU; ") are not part of it.
void strip_tu(std::vector<sim::Decode>& decodes) {
    for (sim::Decode& d : decodes)
        if (d.text.size() >= 4 && d.text.starts_with("TU; ")) d.text.erase(0, 4);
}

void open_period(KybApp& app, const std::vector<sim::Decode>& decodes, std::uint64_t period) {
    // Several batches may come for one period; only the first that holds a decode adds the
    // separator row.
    if (decodes.empty() || app.separator_period == period) return;
    app.separator_period = period;
    const double start = static_cast<double>(period) * app.period_len();
    app.activity.push_back(ActRow{
        fmt::format("{}  ·  {}  ·  {}", fmt_time(start, "%H:%M:%S"), app.band_name(), mode_info(app.mode).name)});
}

void queue_lookups(KybApp& app, const std::vector<sim::Decode>& decodes) {
    const auto& cfg = app.cloudlog_config;
    if (!cfg.enabled || !app.b4_cloudlog || util::trim(cfg.url).empty() || util::trim(cfg.key).empty()) return;
    const std::string band = band_key(app.band_name());
    for (const sim::Decode& d : decodes) {
        const auto from = util::sender(d.text);
        if (!from) continue;
        std::string call = util::to_upper(util::trim(*from));
        // A sender with a dot in it is not a full call, so there is nothing to look up.
        if (call.size() <= 2 || !has_digit(call) || call.find('.') != std::string::npos) continue;
        CallBand key{std::move(call), band};
        // The key joins call and band, so a station already looked up on one band is asked about
        // again on another. Marking it pending before the next decode is examined keeps a station
        // heard twice in one batch from being queued twice.
        if (app.lookup_results.contains(key) || app.lookup_pending.contains(key)) continue;
        app.lookup_pending.insert(key);
        app.lookup_queue.push_back(std::move(key));
    }
}

// Locators and contest exchanges learnt from every decoded message, contest or not.
void learn_contest_tables(KybApp& app, const std::string& text, const std::string& from) {
    auto& grids = app.contest_state.grids;
    // A contest exchange is tried first because its locator stands in the last word and may have
    // six characters. Other texts give a locator only from a CQ or from the third word, as EN37 in
    // "K1ABC W9XYZ EN37".
    if (auto ex = contest::parse_exchange(text)) {
        const auto words = util::split_ws(text);
        const std::string& last = words.back();
        if (util::is_grid(last) || contest::is_grid6(last)) grids[from] = last;
        app.contest_state.exchanges[from] = std::move(*ex);
    } else {
        std::optional<std::string> candidate;
        if (auto cq = util::cq_caller(text)) {
            candidate = cq->second;
        } else if (const auto words = util::split_ws(text); words.size() >= 3 && util::is_grid(words[2])) {
            candidate = words[2];
        }
        if (candidate && util::is_grid(*candidate)) {
            // A six-character locator already known for the station says more than its square.
            auto it = grids.find(from);
            // With JN45AB stored, a new JN45 changes nothing, while JN46 replaces it because the
            // station is now in another square.
            if (it == grids.end() || !(it->second.size() == 6 && it->second.starts_with(*candidate)))
                grids[from] = *candidate;
        }
    }
    cap_learnt(grids);
    cap_learnt(app.contest_state.exchanges);
}

Color tag_color(bool to_me, std::string_view text) {
    if (to_me) return RED();
    if (text.starts_with("CQ ")) return GREEN();
    return OTHER_TAG;
}

template <class List>
void trim_front(List& list, std::size_t limit, std::size_t remove) {
    // Removing a block rather than one row keeps the costly erase at the front rare: 3001 activity
    // rows shrink to 2501 and then grow for a while untouched. The amount removed must not exceed
    // the limit, or the erase would run past the end.
    if (list.size() > limit) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(remove));
}

}  // namespace

void KybApp::add_decodes(std::vector<sim::Decode> decodes, std::uint64_t period, bool replay) {
    const double now = now_utc();
    strip_tu(decodes);
    note_heard_calls(decodes, now);
    open_period(*this, decodes, period);
    if (!replay) {
        // Reception reports are made only from real receive audio; the locators they carry are learnt there.
        if (audio_source == 1) report_spots(decodes, period);
        queue_lookups(*this, decodes);
        udp_send_decodes(decodes);
    }

    const std::string own = own_call_of(*this);
    const ModeInfo& m = mode_info(mode);
    const double slot_start = static_cast<double>(period) * m.period + 0.5;
    for (const sim::Decode& d : decodes) {
        const bool to_me = util::is_for(d.text, own);
        const std::string from = util::sender(d.text).value_or(std::string());
        if (!from.empty() && from.find('.') == std::string::npos) learn_contest_tables(*this, d.text, from);
        // The test for an empty partner is needed because a decode without a sender has an empty
        // name here, which would otherwise equal an empty dx_call.
        if (std::fabs(d.freq - rx_freq) <= RX_WINDOW_HZ || to_me || (!dx_call.empty() && from == dx_call))
            rx_list.push_back(d);
        // The label carries the time at which the signal ends: period start, fixed offset, the
        // decode's own time shift and the transmission length added together.
        tags.push_back(Tag{from, slot_start + static_cast<double>(d.dt) + static_cast<double>(m.tx_length()), d.freq,
                           tag_color(to_me, d.text)});
        activity.push_back(ActRow{d});
        // Routing happens inside the loop, so a message handled here can change the partner that
        // the following decodes of the same batch are compared with.
        if (!replay && to_me) route_to_me(d, from, now);
    }
    trim_front(activity, ACTIVITY_LIMIT, ACTIVITY_TRIM);
    trim_front(rx_list, RX_LIMIT, RX_TRIM);
    count_decodes(decodes, period);
}

void KybApp::count_decodes(const std::vector<sim::Decode>& decodes, std::uint64_t period) {
    // Batches of one period add up: 12 decodes and then 3 more give 15. A different period number
    // starts the sum again from zero.
    if (counted_period != period) {
        counted_period = period;
        counted_decodes = 0;
    }
    counted_decodes += static_cast<std::uint64_t>(
        std::count_if(decodes.begin(), decodes.end(), [](const sim::Decode& d) { return !d.own; }));
    // Results of a period that has ended (the last pass finishes after the period) still count for it.
    if (period < slot) last_period_decodes = counted_decodes;
}

void KybApp::note_heard_calls(const std::vector<sim::Decode>& decodes, double now) {
    for (const sim::Decode& d : decodes) {
        if (d.own) continue;
        for (std::string word : util::split_ws(d.text)) {
            while (!word.empty() && word.back() == ';') word.pop_back();
            // The word is cleaned before the test, since heard_word accepts only letters, digits
            // and slashes.
            word = util::clean_call(word);
            if (!heard_word(word)) continue;
            // Removing the old entry and appending a new one keeps one entry per call, ordered by
            // when it was last heard. The size limit below relies on that order when it cuts from
            // the front.
            std::erase_if(heard_calls, [&](const auto& h) { return h.first == word; });
            heard_calls.emplace_back(std::move(word), now);
        }
    }
    std::erase_if(heard_calls, [&](const auto& h) { return now - h.second >= HEARD_AGE; });
    if (heard_calls.size() > HEARD_LIMIT)
        heard_calls.erase(heard_calls.begin(),
                          heard_calls.begin() + static_cast<std::ptrdiff_t>(heard_calls.size() - HEARD_LIMIT));
}

// Searches backwards through at most the ten newest entries, so the latest contact with a call
// wins and an older one is not found even if its time would fit. Without a band, any band matches.
// The age must be strictly below the window. The result is an index into the log, so use it before
// the log changes.
std::optional<std::size_t> KybApp::recent_entry(std::string_view call, std::optional<std::string_view> band_text,
                                                double within, double now) const {
    const std::size_t n = std::min(log.size(), RECENT_ENTRIES);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = log.size() - 1 - k;
        const LogEntry& e = log[i];
        if (e.call == call && (!band_text || e.band == *band_text) && now - e.time_off < within) return i;
    }
    return std::nullopt;
}

void KybApp::route_to_me(const sim::Decode& d, const std::string& from, double now) {
    const bool no_contest = !contest::from_byte(contest).has_value();
    // In this mode the queue takes every message to the station; the rules below serve only the
    // double reply outside a contest.
    if (fh_mode == 1) return queue_caller(d, now);
    if (fh_mode != 0 || !double_reply || !no_contest) return hand_over(d);

    const std::string partner_call = util::to_upper(util::trim(dx_call));
    const bool partner = !util::trim(dx_call).empty() && partner_call == from;
    // finish_qso sets tx_sel to 5 when a QSO ends, so any other value means an exchange is in
    // progress.
    const bool busy = tx_sel != 5;
    const auto step = util::message_step(d.text);
    // A station with an unfinished queue entry stays with the queue, unless it is the partner of
    // the exchange in progress. Otherwise two places would answer the same station.
    if (!(partner && busy) && std::any_of(hounds.begin(), hounds.end(),
                                          [&](const Hound& h) { return h.call == from && h.state != Hound::Finished; }))
        return queue_caller(d, now);
    // This stands before the partner test on purpose of order: a closing message from a station
    // logged within 180 seconds goes to the queue even if it is still the current partner.
    if (step == 5 && recent_entry(from, std::nullopt, LATE_73_WINDOW, now)) return queue_caller(d, now);
    if (partner && busy) return hand_over(d);
    // A step 3 message from a station logged within 600 seconds goes to the queue only while idle;
    // during an exchange the next line hands it over.
    if (step == 3 && recent_entry(from, std::nullopt, LATE_R_WINDOW, now) && tx_sel == 5) return queue_caller(d, now);
    if (busy && !dx_call.empty()) return hand_over(d);
    // Reached only when no exchange with a named partner is running, so an opening call or report
    // starts a queue entry.
    if (step == 1 || step == 2) return queue_caller(d, now);
    hand_over(d);
}

// A DXpedition message addresses two stations at once, so it is rewritten as the ordinary message
// meant for us. From "K1ABC RR73; W9XYZ <KH1/KH7Z> -08", K1ABC gets its RR73 line and W9XYZ a line
// with the report -08. Other texts pass through unchanged.
void KybApp::hand_over(const sim::Decode& d) {
    const auto dx = util::parse_dxped(d.text);
    if (!dx) return handle_to_me(d, false);
    const std::string own = own_call_of(*this);
    // A sender that could not be resolved to a full call is taken to be the current partner; with
    // no partner the message is dropped below.
    const std::string from = dx->sender.find('.') != std::string::npos ? dx_call : dx->sender;
    std::string text;
    if (dx->done_call == own) {
        text = fmt::format("{} {} RR73", own, from);
    } else if (dx->next_call == own) {
        text = fmt::format("{} {} {}", own, from, util::fmt_report(std::clamp(dx->report, -30, 30)));
    }
    if (text.empty() || from.empty()) return;
    sim::Decode copy = d;
    copy.text = std::move(text);
    handle_to_me(copy, false);
}

void KybApp::queue_caller(const sim::Decode& d, double now) {
    // The watchdog restarts even when the message brings no news to the queue.
    watchdog_start = now;
    watchdog_tripped = false;
    const bool news = queue_update(hounds, d, now);
    // replan may put the snapshot back in place of the live queue, so the caller has to be in both
    // or it would vanish there.
    if (hound_snapshot.second) queue_update(*hound_snapshot.second, d, now);
    if (!news) return;
    const bool no_contest = !contest::from_byte(contest).has_value();
    const bool serving =
        fh_mode == 1 || (fh_mode == 0 && double_reply && no_contest && (tx_sel == 5 || dx_call.empty()));
    const double into = now - static_cast<double>(slot) * period_len();
    // Replanning makes sense only in the slot being transmitted and within its start window. With
    // 15-second periods, slot 100 begins at 1500, so at 1501.2 the slot is 1.2 seconds old.
    if (serving && tx_slot == slot && into < mode_info(mode).start_window && !tune) replan();
}

void KybApp::replan() {
    // The saved queue already contains the new caller, so a rejected plan loses only the plan and
    // the caller waits for a later one.
    const auto saved_hounds = hounds;
    const auto saved_snapshot = hound_snapshot;
    const auto saved_done = hounds_done;
    const std::string saved_text = tx_text;
    const auto saved_plan = multi_plan;

    // Planning again starts from the queue as the snapshot holds it for this slot, so the earlier
    // plan's changes are not applied on top of each other.
    if (hound_snapshot.second && hound_snapshot.first == static_cast<std::int64_t>(slot))
        hounds = *hound_snapshot.second;
    const bool planned = plan_tx();

    bool acceptable = planned;
    if (audio_slot == slot) {
        std::vector<std::pair<std::string, float>> old_streams = saved_plan;
        // Without a multi-stream plan, the single message at tx_freq counts as the one running
        // stream.
        if (old_streams.empty()) old_streams.emplace_back(saved_text, tx_freq);
        if (!multi_plan.empty()) {
            std::vector<std::optional<std::string>> slots(multi_plan.size());
            std::vector<std::string> pool;
            for (const auto& [text, freq] : multi_plan) {
                bool pinned = false;
                for (std::size_t i = 0; i < old_streams.size(); ++i) {
                    // A text that is still wanted keeps its old position, and so its frequency; a
                    // CQ may be replaced, so it is never pinned. Texts that are new, or whose
                    // position does not exist or is taken, go to the pool.
                    if (is_cq_stream(old_streams[i].first) || old_streams[i].first != text) continue;
                    if (i < slots.size() && !slots[i]) {
                        slots[i] = text;
                        pinned = true;
                    }
                    break;
                }
                if (!pinned) pool.push_back(text);
            }
            multi_plan = pin_running(slots, pool, multi_plan.front().second);
            std::string joined;
            for (const std::string& t : multi_replan()) joined += (joined.empty() ? "" : "  |  ") + t;
            tx_text = std::move(joined);
        }
        // Running streams other than CQ must survive with the same text within 0.5 Hz. If CQ was
        // at 1000 Hz and B at 1060, a new plan of B and C becomes C at 1000 and B at 1060 and is
        // accepted. Had a message to A stood at 1000, the plan would be refused.
        acceptable = std::all_of(old_streams.begin(), old_streams.end(), [&](const auto& old) {
            if (is_cq_stream(old.first)) return true;
            return std::any_of(multi_plan.begin(), multi_plan.end(), [&](const auto& now_on) {
                return now_on.first == old.first && std::fabs(now_on.second - old.second) <= 0.5f;
            });
        });
    }

    if (acceptable) {
        // Only a real change releases the slot's audio; an identical plan leaves it as it is.
        if (tx_text != saved_text || multi_plan != saved_plan) audio_slot.reset();
        return;
    }
    hounds = saved_hounds;
    hound_snapshot = saved_snapshot;
    hounds_done = saved_done;
    tx_text = saved_text;
    multi_plan = saved_plan;
}

// Returns one stream per slot, 60 Hz apart from base. Pinned texts stay in place and pool texts
// fill the gaps in order; when the pool runs out, the gap keeps its frequency with an empty text,
// so later streams do not shift.
std::vector<std::pair<std::string, float>> pin_running(const std::vector<std::optional<std::string>>& slots,
                                                       const std::vector<std::string>& pool, float base) {
    std::vector<std::pair<std::string, float>> out;
    out.reserve(slots.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::string text = slots[i] ? *slots[i] : (next < pool.size() ? pool[next++] : std::string());
        out.emplace_back(std::move(text), base + 60.0f * static_cast<float>(i));
    }
    return out;
}

}  // namespace kyb_wom::app
