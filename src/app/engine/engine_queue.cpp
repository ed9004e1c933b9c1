// The multi-stream queue: its update from a message addressed to the station, the stations the stream plan
// serves, and the texts of the plan.

#include <algorithm>

#include "app/contest_ui/contest_state.hpp"
#include "app/engine/engine_rules.hpp"
#include "app/kyb_app.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// The pointer goes into the vector and is valid only until the queue grows or loses entries.
Hound* find_hound(std::vector<Hound>& queue, std::string_view call) {
    auto it = std::find_if(queue.begin(), queue.end(), [&](const Hound& h) { return h.call == call; });
    return it == queue.end() ? nullptr : &*it;
}

}  // namespace

// Returns true only when a station joins the queue or becomes Acknowledged; refreshed values of a
// known entry give false. The caller must have checked that the message is addressed to the
// station, as that is not tested here.
bool queue_update(std::vector<Hound>& queue, const sim::Decode& decode, double now) {
    const auto from = util::sender(decode.text);
    if (!from) return false;
    const std::string call = util::clean_call(*from);
    const auto words = util::split_ws(decode.text);
    const auto step = util::message_step(decode.text);
    if (!step || *step == 0 || *step == 4 || *step == 5) return false;
    Hound* entry = find_hound(queue, call);

    if (*step == 3) {
        const std::string rr = words.size() >= 3 ? strip_leading_r(words[2]) : std::string();
        if (entry) {
            // A repeated step 3 message changes nothing, so the report first stored with the
            // acknowledgement stays.
            if (entry->state == Hound::Acknowledged) return false;
            entry->state = Hound::Acknowledged;
            entry->their_report = rr;
            return true;
        }
        // A station first heard at this step skips Waiting; our report to it is worked out from
        // the strength of this decode.
        queue.push_back(Hound{call, "", util::fmt_report(hound_report_value(decode.snr)), rr, now, decode.snr,
                              Hound::Acknowledged, 1});
        return true;
    }

    std::string locator;
    std::string received;
    if (*step == 1 && words.size() >= 3 && util::is_grid(words[2])) locator = words[2];
    if (*step == 2 && words.size() >= 3) received = words[2];
    if (entry) {
        entry->snr = decode.snr;
        // The first locator is kept, while a newer report replaces the older one.
        if (entry->locator.empty()) entry->locator = locator;
        if (!received.empty()) entry->their_report = received;
        return false;
    }
    queue.push_back(Hound{call, locator, "", received, now, decode.snr, Hound::Waiting, 0});
    return true;
}

// Lists the stations being served as call, locator, our report and their report. It is empty
// unless fh_mode is 1, or double_reply is on outside a contest.
std::vector<std::array<std::string, 4>> KybApp::multi_focus() const {
    const bool no_contest = !contest::from_byte(contest);
    if (fh_mode != 1 && !(double_reply && no_contest)) return {};
    const std::string own = util::to_upper(util::trim(my_call));
    std::vector<std::string> calls;
    for (const auto& [text, freq] : multi_plan) {
        std::string_view part = text;
        // A text can serve two stations, as in "K1ABC RR73; W9XYZ <KH7Z> -08"; the part after the
        // last separator counts, which gives W9XYZ.
        if (auto cut = part.rfind("; "); cut != std::string_view::npos) part = part.substr(cut + 2);
        const auto words = util::split_ws(part);
        if (words.empty()) continue;
        std::string call = util::clean_call(words.front());
        if (call != "CQ" && call != own) calls.push_back(std::move(call));
    }
    // When the plan addresses nobody, as with only CQ texts, the queue's answered and acknowledged
    // stations take its place.
    if (calls.empty()) {
        for (const Hound& h : hounds)
            if (h.state == Hound::Answered || h.state == Hound::Acknowledged) calls.push_back(h.call);
    }
    std::vector<std::array<std::string, 4>> out;
    out.reserve(calls.size());
    for (std::string& call : calls) {
        auto it = std::find_if(hounds.begin(), hounds.end(), [&](const Hound& h) { return h.call == call; });
        if (it == hounds.end()) {
            // A planned call that is no longer queued is still listed, with its other fields
            // empty.
            out.push_back({std::move(call), "", "", ""});
        } else {
            out.push_back({std::move(call), it->locator, it->report, it->their_report});
        }
    }
    return out;
}

// Copies the plan's texts in stream order and leaves out their frequencies.
std::vector<std::string> KybApp::multi_replan() const {
    std::vector<std::string> texts;
    texts.reserve(multi_plan.size());
    for (const auto& stream : multi_plan) texts.push_back(stream.first);
    return texts;
}

}  // namespace kyb_wom::app
