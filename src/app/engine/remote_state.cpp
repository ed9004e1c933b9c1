// The state document the phone reads: built on the GUI thread at most every 0.4 s (or right after
// commands) and handed to the server as one text.

#include <fmt/format.h>

#include <cmath>

#include "app/bands.hpp"
#include "app/cards/bars_logic.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "util/messages.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Seconds between two publications without commands; the two counts below limit how many rows of
// each list go into a document.
constexpr double PUBLISH_EVERY = 0.4;
constexpr std::size_t STATE_DECODES = 120;
constexpr std::size_t STATE_RX = 30;

using remote::json_str;

// A number with a fixed count of decimals; a value that is not finite is written as 0 so that the document
// stays JSON.
std::string num(double v, int decimals) {
    if (!std::isfinite(v)) v = 0.0;
    return fmt::format("{:.{}f}", v, decimals);
}

const char* flag(bool b) { return b ? "true" : "false"; }

// Writes one JSON object member by member. text() quotes and escapes its value, while raw() copies
// it as it is, so raw values must already be valid JSON. Keys are not escaped and must be plain
// names.
struct Doc {
    std::string out;
    bool first = true;
    void key(std::string_view k) {
        // The first member opens the object and later ones are preceded by a comma, so close()
        // must supply both braces if nothing was written.
        out += first ? '{' : ',';
        first = false;
        out += '"';
        out += k;
        out += "\":";
    }
    void text(std::string_view k, std::string_view v) {
        key(k);
        out += json_str(v);
    }
    void raw(std::string_view k, std::string_view v) {
        key(k);
        out += v;
    }
    std::string close() {
        out += first ? "{}" : "}";
        // Moves the text out, so a Doc is finished after close() and must not be written to again.
        return std::move(out);
    }
};

}  // namespace

// Turns one decode into a JSON object for both lists of the document. The sender is stripped of
// angle brackets first, so that the worked and country lookups get the bare call.
std::string KybApp::remote_row(const sim::Decode& d, const std::string& me) const {
    std::string from = util::sender(d.text).value_or("");
    while (!from.empty() && (from.front() == '<' || from.front() == '>')) from.erase(0, 1);
    while (!from.empty() && (from.back() == '<' || from.back() == '>')) from.pop_back();
    std::uint8_t b4 = from.empty() ? 0 : worked_status(from);
    // 255 means the online answer is still pending; the phone gets 0 instead.
    if (b4 == 255) b4 = 0;
    // Country news is looked up only for a foreign row with a sender and no worked status; all
    // others report 0.
    const std::uint8_t dxcc = (b4 != 0 || d.own || from.empty()) ? 0 : country_news(from);
    const std::string country = (from.empty() || d.own) ? "" : util::to_upper(util::country_of(from));
    Doc row;
    row.raw("p", std::to_string(d.period));
    row.text("utc", d.label);
    row.raw("snr", std::to_string(d.snr));
    row.raw("dt", num(d.dt, 1));
    row.raw("hz", std::to_string(util::sat_cast<std::int32_t>(d.freq)));
    row.text("msg", d.text);
    row.text("from", from);
    row.raw("me", flag(util::is_for(d.text, me)));
    row.raw("cq", flag(d.text.size() > 2 && util::starts_with(d.text, "CQ ")));
    row.raw("own", flag(d.own));
    row.raw("b4", std::to_string(b4));
    row.raw("dxcc", std::to_string(dxcc));
    row.text("country", country);
    return row.close();
}

// Builds the whole document from the present state and changes nothing, so it can be called at any
// time on the thread that owns that state.
std::string KybApp::remote_state_text(double now) const {
    const ModeInfo& m = mode_info(mode);
    const double period = m.period;
    // Seconds into the current period, held within it: if now is 15.2 s after the start of a 15 s
    // period, 15 is reported.
    const double tin = std::clamp(now - static_cast<double>(slot) * period, 0.0, period);
    // A push-to-talk test counts as transmitting here. Tuning does not, as it has a field of its
    // own below.
    const bool transmitting =
        ptt_test || (tx_slot == slot && now - static_cast<double>(slot) * period < m.tx_length() + 0.5);
    const auto dx = shown_dx();
    const bool has_dx = !dx[0].empty();
    std::vector<std::array<std::string, 4>> focus;
    // The list is filled only when no DX call is entered or message 5 is selected; otherwise it
    // stays empty and the received report comes from dx_report.
    if (util::trim(dx_call).empty() || tx_sel == 5) focus = multi_focus();
    std::string also;
    // Starts at 1: only the stations after the first belong in this text.
    for (std::size_t i = 1; i < focus.size(); ++i) {
        if (i > 1) also += "  ·  ";
        also += util::trim(fmt::format("{} {} {}", focus[i][0], focus[i][1], focus[i][2]));
    }
    std::string dist;
    if (has_dx) {
        // Stays empty unless the distance can be worked out from both grids.
        if (auto db = util::distance_bearing(my_grid, dx[1])) dist = fmt::format("{} km", std::llround(db->km));
    }

    Doc doc;
    doc.out.reserve(48 * 1024);
    doc.text("ver", VERSION);
    doc.text("call", my_call);
    doc.text("grid", my_grid);
    doc.text("utc", fmt_time(now, "%H:%M:%S"));
    doc.text("mode", m.name);
    doc.text("band", band_name());
    doc.text("dial", fmt::format("{} MHz", fmt_mhz(dial_mhz())));
    doc.text("cat", cat && cat_status.connected ? "CAT" : "");
    doc.raw("period", num(period, 1));
    doc.raw("tin", num(tin, 2));
    doc.raw("tx_enabled", flag(tx_enabled));
    doc.raw("transmitting", flag(transmitting));
    doc.raw("tuning", flag(tune));
    doc.raw("tx_sel", std::to_string(tx_sel));
    std::string msgs = "[";
    for (std::size_t i = 0; i < tx_msgs.size(); ++i) msgs += (i ? "," : "") + json_str(tx_msgs[i]);
    doc.raw("msgs", msgs + "]");
    doc.text("dx", dx[0]);
    doc.text("dx_grid", dx[1]);
    doc.text("dx_country", has_dx ? util::to_upper(util::country_of(dx[0])) : "");
    doc.text("dx_dist", dist);
    doc.text("sent", has_dx ? dx[2] : "");
    doc.text("rcvd", focus.empty() ? dx_report : focus.front()[3]);
    doc.text("also", also);
    std::string multi = "[";
    for (std::size_t i = 0; i < multi_plan.size(); ++i) {
        multi += fmt::format("{}{{\"m\":{},\"hz\":{}}}", i ? "," : "", json_str(multi_plan[i].first),
                             util::sat_cast<std::int32_t>(multi_plan[i].second));
    }
    doc.raw("multi", multi + "]");
    doc.raw("rx_gain", num(rx_gain_db, 1));
    doc.raw("tx_level", num(tx_level_db, 1));
    // Before a usable level exists the value may not be finite; -100 is sent then, because num()
    // would turn it into 0.
    doc.raw("level", num(std::isfinite(waterfall.level) ? waterfall.level : -100.0, 1));
    doc.text("rx_card", capture ? capture->label : "");
    if (log_draft) {
        const LogEntry& e = *log_draft;
        Doc log;
        // The start time in whole seconds serves as the draft's id, so it stays the same while
        // other fields are edited.
        log.text("id", fmt::format("{}", std::llround(e.time_on)));
        log.text("call", e.call);
        log.text("grid", e.grid);
        log.text("sent", e.rst_sent);
        log.text("rcvd", e.rst_rcvd);
        log.text("power", e.power);
        log.text("name", e.name);
        log.text("comment", e.comment);
        log.text("band", e.band);
        log.text("mode", e.mode);
        log.text("freq", fmt_mhz(e.freq_mhz));
        log.text("time", fmt::format("{} – {} UTC", fmt_time(e.time_on, "%H:%M"), fmt_time(e.time_off, "%H:%M")));
        doc.raw("log", log.close());
    } else {
        doc.raw("log", "null");
    }
    const std::string me = util::to_upper(util::trim(my_call));
    // Holds pointers into activity, so the list must not change before the rows are written. Rows
    // without a decode do not count towards the limit.
    std::vector<const sim::Decode*> newest;
    for (std::size_t k = activity.size(); k-- > 0 && newest.size() < STATE_DECODES;) {
        if (const sim::Decode* d = activity[k].decode()) newest.push_back(d);
    }
    std::string decodes = "[";
    // Walks the newest-first collection backwards, so the array runs from oldest to newest. The
    // comma follows every row but the last written, index 0.
    for (std::size_t i = newest.size(); i-- > 0;) {
        decodes += remote_row(*newest[i], me);
        if (i) decodes += ',';
    }
    doc.raw("decodes", decodes + "]");
    std::string rx = "[";
    // Keeps the tail of the list: with 45 rows it starts at 15. The comma test compares with this
    // start, not with 0.
    const std::size_t from = rx_list.size() > STATE_RX ? rx_list.size() - STATE_RX : 0;
    for (std::size_t i = from; i < rx_list.size(); ++i) rx += (i > from ? "," : "") + remote_row(rx_list[i], me);
    doc.raw("rx", rx + "]");
    return doc.close();
}

void KybApp::remote_state_json(double now, bool commands) {
    if (!remote) return;
    // Commands bypass the interval so that their effect is seen at once; they also restart it, as
    // the time is stored below in both cases.
    if (!commands && !(now - remote_published_at > PUBLISH_EVERY)) return;
    remote_published_at = now;
    remote->set_state(remote_state_text(now));
}

}  // namespace kyb_wom::app
