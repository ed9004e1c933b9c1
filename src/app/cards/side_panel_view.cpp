/*
 * Computes what the partner, messages and transmit cards display and what a click on them means,
 * and returns it for the caller to apply. The partner's text line and the compass needle both come
 * from util::distance_bearing, so they agree. A mode change takes two steps: click_mode gives the
 * row after a click, and mode_switch compares the old and new mode to tell what else has to
 * change. No state is kept between calls.
 */
#include "app/cards/side_panel_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/ui/ui_kit.hpp"
#include "logbook/log_entry.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr std::string_view SEP = "  ·  ";

struct MessageHint {
    std::string_view normal;
    std::string_view contest;
};
// Indexed by the message number counted from 0, so the CQ has to stay at index 5, the value of
// CQ_MESSAGE.
constexpr std::array<MessageHint, 6> MESSAGE_HINTS{{
    {"Locatore", "Locatore"},
    {"Rapporto", "Scambio"},
    {"R + rapporto", "R + scambio"},
    {"RR73", "RR73"},
    {"73", "73"},
    {"CQ", "CQ del contest"},
}};

// In the order of ModeChoice, whose value mode_label uses directly as the index.
constexpr std::array<std::string_view, 4> MODE_LABELS{"Normale", "Fox (DXpedition)", "Hound", "Contest"};

constexpr float AUDIO_MIN = 100.0f;
constexpr float AUDIO_MAX = 2950.0f;

}  // namespace

bool transmitting_now(std::optional<std::uint64_t> tx_slot, std::uint64_t slot) { return tx_slot && *tx_slot == slot; }

std::string signed_snr(std::int32_t snr) { return fmt::format("{:+d}", snr); }

std::string country_shown(std::string_view call) { return util::country_of(util::to_upper(call)); }

// ---- "Corrispondente"

PartnerHeading partner_heading(std::string_view dx_call, std::uint64_t tx_sel,
                               const std::function<std::vector<FocusRow>()>& focus) {
    PartnerHeading h;
    // A call of blanks only counts as no partner here. With a real call and a message other than
    // the CQ, focus isn't called at all.
    if (!util::trim(dx_call).empty() && tx_sel != CQ_MESSAGE) {
        h.subtitle = "in QSO";
        return h;
    }
    h.rows = focus();
    // Listed stations win over the call field. Without them, a call with the CQ selected still
    // reads as being in QSO.
    if (!h.rows.empty())
        h.subtitle = "risposta doppia";
    else
        h.subtitle = dx_call.empty() ? "nessuno" : "in QSO";
    return h;
}

std::string focus_reports(std::string_view sent, std::string_view received) {
    std::string text;
    if (!sent.empty()) text = fmt::format("inviato {}", sent);
    if (!received.empty()) text += fmt::format("{}ricevuto {}", SEP, received);
    return text;
}

std::string partner_info_line(std::string_view dx_call, std::string_view my_grid, std::string_view dx_grid) {
    if (dx_call.empty()) return "Doppio clic su una stazione per compilare";
    std::string line = country_shown(dx_call);
    if (const auto db = util::distance_bearing(my_grid, dx_grid))
        line += fmt::format("{}{:.0f} km{}azimut {:.0f}°", SEP, db->km, SEP, db->bearing);
    return line;
}

std::optional<Offset> compass_tip(std::string_view my_grid, std::string_view dx_grid) {
    const auto db = util::distance_bearing(my_grid, dx_grid);
    if (!db) return std::nullopt;
    // The factor is pi / 180: std::sin and std::cos take radians, the bearing is in degrees.
    const float b = static_cast<float>(db->bearing) * 0.017453292f;
    // North is up and y grows downwards, hence the minus. Bearing 0 gives (0, -18), bearing 90
    // gives (18, 0), give or take rounding.
    return Offset{NEEDLE_LENGTH * std::sin(b), -NEEDLE_LENGTH * std::cos(b)};
}

std::string received_label(std::string_view report, std::string_view exchange) {
    const std::string r = logbook::LogEntry::shown(report, exchange);
    return r.empty() ? std::string() : fmt::format("ricevuto {}", r);
}

// ---- "Messaggi"

std::string_view message_hint(std::size_t index, bool contest) {
    // An index past the end gets the last hint, that of the CQ, instead of reading outside the
    // table.
    const MessageHint& h = MESSAGE_HINTS[std::min(index, MESSAGE_HINTS.size() - 1)];
    return contest ? h.contest : h.normal;
}

bool multi_box_shown(const MultiBoxInput& in) {
    // The double reply counts only in normal mode, outside a contest and while no single partner
    // is being worked: the CQ is selected or the call is blank. Fox mode (1) needs none of this,
    // but in both cases there must be a plan or an open queue entry to show.
    const bool double_reply_idle = in.fh_mode == 0 && in.double_reply && !in.contest &&
                                   (in.tx_sel == CQ_MESSAGE || util::trim(in.dx_call).empty());
    return (in.fh_mode == 1 || double_reply_idle) && (!in.plan_empty || in.any_hound_open);
}

std::string_view multi_box_heading(bool transmitting) {
    return transmitting ? "RISPOSTA MULTIPLA · IN TRASMISSIONE" : "RISPOSTA MULTIPLA · ULTIMO PERIODO";
}

std::vector<PlanRow> plan_rows(const std::vector<std::pair<std::string, float>>& plan) {
    std::vector<PlanRow> rows;
    rows.reserve(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // Truncated first because the format would round: 1523.7 has to read "1523 Hz", not "1524
        // Hz".
        const double hz = std::trunc(static_cast<double>(plan[i].second));
        rows.push_back({fmt::format("S{}", i + 1), plan[i].first, fmt::format("{:.0f} Hz", hz)});
    }
    return rows;
}

std::string waiting_line(const std::vector<Hound>& hounds) {
    std::string list;
    for (const Hound& h : hounds) {
        if (h.state != Hound::Waiting) continue;
        if (!list.empty()) list += ", ";
        list += fmt::format("{} ({})", h.call, signed_snr(h.snr));
    }
    return list.empty() ? list : "In attesa: " + list;
}

bool message_on_air(bool transmitting, std::string_view tx_text, std::string_view text) {
    return transmitting && !tx_text.empty() && tx_text == text;
}

// ---- "Trasmissione"

SwitchLook tx_switch_look(bool tx_enabled) {
    if (tx_enabled) return {"TX abilitata", rgb(0xffffff), RED(), ui::brighten(RED(), 1.4f)};
    return {"Abilita TX", TEXT(), CARD2(), ui::brighten(CARD2(), 1.4f)};
}

SwitchLook tune_look(bool tune) {
    if (tune) return {"♪  Tune", BG(), AMBER(), ui::brighten(AMBER(), 1.4f)};
    return {"♪  Tune", TEXT(), CARD2(), ui::brighten(CARD2(), 1.4f)};
}

SwitchLook stop_look() { return {"■  Ferma TX", rgb(0xffb4c3), rgb(0x461e2e), rgb(0x622a40)}; }

SwitchLook card_log_look() { return {"Registra QSO", rgb(0xaaf5d7), rgb(0x16463c), rgb(0x1f6254)}; }

SwitchLook partner_log_look() { return {"Registra QSO", rgb(0xffffff), rgb(0x165a46), rgb(0x1f7e62)}; }

float clamp_audio(float hz) {
    // std::clamp would hand a NaN back unchanged, since its comparisons with both limits are
    // false.
    if (std::isnan(hz)) return AUDIO_MIN;
    return std::clamp(hz, AUDIO_MIN, AUDIO_MAX);
}

std::string_view mode_label(ModeChoice choice) { return MODE_LABELS[static_cast<std::size_t>(choice)]; }

bool mode_selected(const ModeRow& row, ModeChoice choice) {
    if (choice == ModeChoice::Contest) return row.contest;
    // Fox and Hound are 1 and 2 both in fh_mode and in ModeChoice, so the two compare directly. A
    // running contest hides the mode below it, so just one button is lit.
    return !row.contest && row.fh_mode == static_cast<std::uint8_t>(choice);
}

ModeRow click_mode(ModeRow row, ModeChoice choice) {
    if (choice == ModeChoice::Contest) {
        // fh_mode keeps its value under the contest; choosing one of the other modes overwrites
        // it.
        row.contest = true;
        row.open_contest_tab = true;
    } else {
        row.fh_mode = static_cast<std::uint8_t>(choice);
        row.contest = false;
    }
    return row;
}

// Clicking the current mode again changes nothing. A real change clears the hounds, and moves the
// frequency only if it doesn't suit the new mode: going to Fox, 1500 becomes 300 while 850 stays;
// going to Hound, 300 becomes 1200 while 1500 stays. Back to normal, the frequency stays and there
// is no toast.
ModeSwitch mode_switch(std::uint8_t from, std::uint8_t to, float tx_freq) {
    ModeSwitch s{false, tx_freq, std::nullopt};
    if (from == to) return s;
    s.clear_hounds = true;
    if (to == 1) {
        if (tx_freq > 900.0f) s.tx_freq = 300.0f;
        s.toast = "Modo Fox: rispondi a più stazioni insieme, sotto i 1000 Hz";
    } else if (to == 2) {
        if (tx_freq < 1000.0f) s.tx_freq = 1200.0f;
        s.toast = "Modo Hound: chiama la Fox sopra i 1000 Hz";
    }
    return s;
}

std::vector<std::string> queue_calls(const std::vector<Caller>& callers, const std::vector<Hound>& hounds) {
    std::vector<std::string> calls;
    for (const Caller& c : callers) calls.push_back(c.call);
    // The search covers the list built so far, so a hound who is also a caller keeps the caller's
    // place and is listed once. Callers are taken as they come, without a check for repeats.
    for (const Hound& h : hounds)
        if (h.state != Hound::Finished && std::find(calls.begin(), calls.end(), h.call) == calls.end())
            calls.push_back(h.call);
    return calls;
}

std::string join_calls(const std::vector<std::string>& calls) { return fmt::format("{}", fmt::join(calls, ", ")); }

HoundStateLook hound_state_look(std::uint8_t state) {
    switch (state) {
        case Hound::Waiting:
            return {"in attesa", AMBER()};
        case Hound::Answered:
            return {"rapporto inviato", ACCENT()};
        case Hound::Acknowledged:
            return {"R ricevuto", GREEN()};
        // Takes in Finished and also any value outside the enumeration, as state arrives as a
        // plain number.
        default:
            return {"fatto", MUTED()};
    }
}

std::string fox_line(float tx_freq) {
    return fmt::format("TX da {:.0f} Hz, un segnale ogni 60 Hz. Abilita TX: la Fox risponde da sola alla coda.",
                       std::trunc(static_cast<double>(tx_freq)));
}

}  // namespace kyb_wom::app
