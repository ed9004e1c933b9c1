// The six transmit messages and the transmit plan of an own period: one message (possibly a double reply
// that closes the QSO and answers the next caller at once) or several streams side by side.

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "app/clock.hpp"
#include "app/engine/engine_rules.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"
#include "encode/encode.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Streams are this far apart and stay inside the passband's upper edge and above its lower edge.
constexpr float STREAM_STEP_HZ = 60.0f;
// The highest stream may sit exactly here: five streams span 240 Hz, so their lowest one starts at
// 2710 Hz at most.
constexpr float STREAM_TOP_HZ = 2950.0f;
constexpr float STREAM_BOTTOM_HZ = 200.0f;
constexpr std::size_t MAX_STREAMS = 5;
// A caller heard more periods ago than this is no longer waiting.
constexpr std::int64_t CALLER_PERIODS = 8;
// A report is sent to a queue entry this many times at most.
constexpr std::uint32_t MAX_SENDS = 3;

// Templates of Tx1…Tx6 by which of the two calls (partner, own) is standard.
struct Templates {
    // Index 0 is Tx1 and index 5 is Tx6, the same numbering as tx_msgs and tx_sel.
    std::string_view tx[6];
};
constexpr Templates BOTH_STANDARD{{"{} {} {}", "{} {} {}", "{} {} R{}", "{} {} RR73", "{} {} 73", "CQ {} {}"}};
// The brackets change sides: Tx1 to Tx3 put the own call in them, Tx4 and Tx5 the partner's, so
// the own call is also sent in full. The CQ has no room for the locator.
constexpr Templates OWN_HASHED{{"{} <{}>", "{} <{}> {}", "{} <{}> R{}", "<{}> {} RR73", "<{}> {} 73", "CQ {}"}};
constexpr Templates PARTNER_HASHED{{"<{}> {}", "<{}> {} {}", "<{}> {} R{}", "<{}> {} RR73", "<{}> {} 73", "CQ {} {}"}};
constexpr Templates NEITHER_STANDARD{{"{} {} {}", "{} {} {}", "{} {} R{}", "{} {} RR73", "{} {} 73", "CQ {}"}};

std::string join_streams(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        if (!out.empty()) out += "  |  ";
        out += t;
    }
    return out;
}

}  // namespace

// Rebuilds all six messages from the current fields. It must run again after the partner, the
// report or the contest changes, or plan_tx would send text for the previous state.
void KybApp::gen_msgs() {
    const std::string call = util::to_upper(util::trim(my_call));
    const std::string grid = own_grid();
    const std::string dx = util::to_upper(util::trim(dx_call));
    const std::string report = util::fmt_report(report_snr);

    // A running contest brings its own message formats, so the templates below are used only
    // outside contests.
    if (const auto running = contest::from_byte(contest)) {
        const auto [rst, exchange] = contest_sent(*running, dx);
        tx_msgs = contest::messages(*running, call, grid, dx, rst, exchange,
                                    plain_report ? std::optional<std::string_view>(report) : std::nullopt);
        return;
    }

    // Only the four-character square goes into the messages: JN35AB becomes JN35.
    const std::string grid4 = util::take_chars(grid, 4);
    const bool own_standard = encode::is_standard_call(call);
    if (dx.empty()) {
        // Without a partner the first five are emptied; plan_single refuses blank text, so only
        // the CQ can still go out.
        for (std::size_t i = 0; i < 5; ++i) tx_msgs[i].clear();
        tx_msgs[5] = own_standard ? fmt::format("CQ {} {}", call, grid4) : fmt::format("CQ {}", call);
        return;
    }
    const bool dx_standard = encode::is_standard_call(dx);
    const Templates& t =
        dx_standard ? (own_standard ? BOTH_STANDARD : OWN_HASHED) : (own_standard ? PARTNER_HASHED : NEITHER_STANDARD);
    // Every template gets the same arguments in the same order; fmt ignores surplus ones, which is
    // how OWN_HASHED leaves out the locator.
    tx_msgs[0] = fmt::format(fmt::runtime(t.tx[0]), dx, call, grid4);
    tx_msgs[1] = fmt::format(fmt::runtime(t.tx[1]), dx, call, report);
    tx_msgs[2] = fmt::format(fmt::runtime(t.tx[2]), dx, call, report);
    tx_msgs[3] = fmt::format(fmt::runtime(t.tx[3]), dx, call);
    tx_msgs[4] = fmt::format(fmt::runtime(t.tx[4]), dx, call);
    tx_msgs[5] = fmt::format(fmt::runtime(t.tx[5]), call, grid4);
}

// Decides what the current slot sends and returns false when there is nothing. The text ends in
// tx_text; multi_plan stays empty for a single message and holds one text and frequency per stream
// otherwise.
bool KybApp::plan_tx() {
    multi_plan.clear();
    // Subtracted as signed numbers, so a period later than the slot gives a negative age and not a
    // huge one. A caller 8 periods old stays, one 9 periods old goes.
    std::erase_if(callers, [&](const Caller& c) {
        return static_cast<std::int64_t>(slot) - static_cast<std::int64_t>(c.period) > CALLER_PERIODS;
    });
    const bool no_contest = !contest::from_byte(contest);
    if (fh_mode == 1) return plan_multi(std::clamp<std::uint64_t>(fox_streams, 1, MAX_STREAMS));
    const bool queue_waits =
        std::any_of(hounds.begin(), hounds.end(), [](const Hound& h) { return h.state != Hound::Finished; });
    // Outside fh_mode 1 the queue is served with two streams, and only while no QSO is in hand: CQ
    // selected or no partner set.
    if (fh_mode == 0 && double_reply && no_contest && (tx_sel == 5 || dx_call.empty()) && queue_waits)
        return plan_multi(2);
    return plan_single();
}

// Fills the streams in order of priority: closing RR73, repeated reports, then new stations. The
// served set keeps a call from being addressed twice in one period.
bool KybApp::plan_multi(std::size_t streams) {
    // The queue is copied with its slot before anything below changes its states and counters.
    hound_snapshot = {static_cast<std::int64_t>(slot), hounds};
    const std::string call = util::to_upper(util::trim(my_call));
    const std::string cq = tx_msgs[5];
    std::vector<std::string> messages;
    std::vector<Hound> done;
    std::unordered_set<std::string> served;
    auto room = [&] { return messages.size() < streams; };
    auto give_report = [&](Hound& h) {
        // The report text is fixed at the first sending, so repeats carry the same value even if
        // the SNR changes later.
        h.report = util::fmt_report(hound_report_value(h.snr));
        h.state = Hound::Answered;
        h.sends = 1;
        served.insert(h.call);
    };

    // Stations that acknowledged get their RR73, each combined with a report to a waiting station if it can.
    const bool own_standard = encode::is_standard_call(call);
    for (std::size_t i = 0; i < hounds.size() && room(); ++i) {
        if (hounds[i].state != Hound::Acknowledged) continue;
        // Copied while still Acknowledged: this state goes to hounds_done, while the queue's own
        // entry is marked Finished and erased below.
        Hound before = hounds[i];
        // Takes the first suitable station in queue order, not the strongest. Such a message
        // serves two stations with one stream.
        auto next = std::find_if(hounds.begin(), hounds.end(), [&](const Hound& n) {
            return n.state == Hound::Waiting && !served.contains(n.call) && encode::is_standard_call(n.call);
        });
        // All three calls must be standard for the combined form; otherwise the RR73 goes out
        // alone and the waiting station is left for the later steps.
        if (next != hounds.end() && encode::is_standard_call(hounds[i].call) && own_standard) {
            give_report(*next);
            messages.push_back(fmt::format("{} RR73; {} <{}> {}", hounds[i].call, next->call, call, next->report));
        } else {
            messages.push_back(fmt::format("{} {} RR73", hounds[i].call, call));
        }
        served.insert(hounds[i].call);
        done.push_back(std::move(before));
        hounds[i].state = Hound::Finished;
    }

    // Repeats of a report that got no answer yet.
    for (Hound& h : hounds) {
        if (!room()) break;
        // A station that just got its report in a combined message is already Answered, and served
        // stops a repeat in the same period. The first report counts as one send, so at most two
        // repeats follow.
        if (h.state != Hound::Answered || served.contains(h.call) || h.sends >= MAX_SENDS) continue;
        messages.push_back(fmt::format("{} {} {}", h.call, call, h.report));
        ++h.sends;
        served.insert(h.call);
    }

    // New stations, strongest first.
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < hounds.size(); ++i)
        if (hounds[i].state == Hound::Waiting && !served.contains(hounds[i].call)) waiting.push_back(i);
    // Sorting indices leaves the queue itself in order, and the stable sort keeps equally strong
    // stations in the order they joined.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [&](std::size_t a, std::size_t b) { return hounds[a].snr > hounds[b].snr; });
    for (std::size_t i : waiting) {
        if (!room()) break;
        give_report(hounds[i]);
        messages.push_back(fmt::format("{} {} {}", hounds[i].call, call, hounds[i].report));
    }

    // An entry that used its last send in this period stays, so that it can still be answered; it
    // goes at the next plan if it is still only Answered.
    std::erase_if(hounds, [&](const Hound& h) {
        return h.state == Hound::Finished ||
               (h.state == Hound::Answered && h.sends >= MAX_SENDS && !served.contains(h.call));
    });
    if (messages.empty() && !util::trim(cq).empty()) messages.push_back(cq);

    const float spread = messages.empty() ? 0.0f : STREAM_STEP_HZ * static_cast<float>(messages.size() - 1);
    // The whole group moves down when its top would pass the edge: three streams at 2900 Hz would
    // reach 3020, so they start at 2830 and end at 2950.
    const float base = tx_freq + spread <= STREAM_TOP_HZ ? tx_freq : std::max(STREAM_TOP_HZ - spread, STREAM_BOTTOM_HZ);
    // Stored before the early return, so an empty plan also replaces the list of the previous
    // period.
    hounds_done = std::move(done);
    if (messages.empty()) return false;
    for (std::size_t i = 0; i < messages.size(); ++i)
        multi_plan.emplace_back(messages[i], base + STREAM_STEP_HZ * static_cast<float>(i));
    tx_text = join_streams(messages);
    return true;
}

bool KybApp::plan_single() {
    // A selection above 5 falls back to the CQ.
    std::string text = tx_msgs[std::min<std::uint64_t>(tx_sel, 5)];
    if (util::trim(text).empty()) return false;
    const bool no_contest = !contest::from_byte(contest);
    // Only Tx4, the RR73, can be joined with an answer to the next caller, and only outside
    // contests and with fh_mode 0.
    if (double_reply && no_contest && fh_mode == 0 && tx_sel == 3 && !dx_call.empty()) {
        const std::string call = util::to_upper(util::trim(my_call));
        const std::string dx = util::to_upper(util::trim(dx_call));
        auto next = callers.end();
        if (encode::is_standard_call(call) && encode::is_standard_call(dx))
            next = std::find_if(callers.begin(), callers.end(),
                                [&](const Caller& c) { return c.call != dx && encode::is_standard_call(c.call); });
        if (next != callers.end()) {
            // Copied first, because the erase invalidates the iterator.
            const Caller caller = *next;
            callers.erase(next);
            const std::int32_t r = caller_report_value(caller.snr);
            text = fmt::format("{} RR73; {} <{}> {}", dx, caller.call, call, util::fmt_report(r));
            // Logged while the fields still describe the finished QSO; the lines below overwrite
            // them with the new partner.
            log_qso();
            dx_call = caller.call;
            dx_grid = caller.locator;
            dx_report.clear();
            start_qso(caller.call, now_utc());
            // Set before gen_msgs so that the new Tx2 carries the same report as the combined
            // message.
            report_snr = r;
            gen_msgs();
            repeat_count = 0;
            // Index 1 is Tx2: if the new partner does not answer, the next period repeats the
            // report alone.
            tx_sel = 1;
            toast(fmt::format("Risposta doppia: chiudo con {} e rispondo a {}", dx, caller.call), ACCENT());
        }
    }
    // The combined text was built before gen_msgs replaced the messages, so this period still
    // closes the old QSO.
    tx_text = std::move(text);
    return true;
}

}  // namespace kyb_wom::app
