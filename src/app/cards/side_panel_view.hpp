#pragma once
// What the three QSO cards of the side panel show and what their clicks decide, as pure functions of the
// values they read: the partner card ("Corrispondente"), the messages card ("Messaggi") and the transmit card
// ("Trasmissione"). The drawing (card_*.cpp) only lays these out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/palette.hpp"
#include "app/types.hpp"

namespace kyb_wom::app {

// The Tx message that calls CQ.
inline constexpr std::uint64_t CQ_MESSAGE = 5;

// The station transmits in this period: its own transmission is planned for the current one.
bool transmitting_now(std::optional<std::uint64_t> tx_slot, std::uint64_t slot);
// An SNR or report with its sign always written: "+0", "+3", "-12".
std::string signed_snr(std::int32_t snr);
// The country of a call as the side panel names it: the call upper-cased, "?" when no prefix matches.
std::string country_shown(std::string_view call);

// ---- "Corrispondente"

// A station worked at once with others: call, locator, report sent, report received.
using FocusRow = std::array<std::string, 4>;

struct PartnerHeading {
    std::string_view subtitle;  // "in QSO", "risposta doppia" or "nessuno"
    std::vector<FocusRow> rows;
};
// The card's subtitle and the stations listed under it; `focus` (the engine's list of stations worked at
// once) is asked only while no partner is being worked with a message other than the CQ.
PartnerHeading partner_heading(std::string_view dx_call, std::uint64_t tx_sel,
                               const std::function<std::vector<FocusRow>()>& focus);
// "inviato -08  ·  ricevuto -12"; a half whose report is empty is left out.
std::string focus_reports(std::string_view sent, std::string_view received);
// The line under the call and locator fields: a hint without a partner, else the country, and distance and
// bearing when both locators give a position.
std::string partner_info_line(std::string_view dx_call, std::string_view my_grid, std::string_view dx_grid);

// A point relative to the compass centre, y pointing down.
struct Offset {
    float dx = 0.0f;
    float dy = 0.0f;
    bool operator==(const Offset&) const = default;
};
inline constexpr float NEEDLE_LENGTH = 18.0f;
// The needle's tip for the bearing from `my_grid` to `dx_grid`; none when either gives no position.
std::optional<Offset> compass_tip(std::string_view my_grid, std::string_view dx_grid);
// "ricevuto -08 0112" from the received report and exchange; empty when nothing was received.
std::string received_label(std::string_view report, std::string_view exchange);

// ---- "Messaggi"

// The hover text of button Tx(index + 1).
std::string_view message_hint(std::size_t index, bool contest);

struct MultiBoxInput {
    std::uint8_t fh_mode = 0;
    bool double_reply = false;
    bool contest = false;  // a contest runs
    std::uint64_t tx_sel = CQ_MESSAGE;
    std::string_view dx_call;
    bool plan_empty = true;
    bool any_hound_open = false;  // a queue entry not yet done
};
// Whether the box of the multi-stream transmission is drawn above the messages.
bool multi_box_shown(const MultiBoxInput& in);
std::string_view multi_box_heading(bool transmitting);

struct PlanRow {
    std::string number;  // "S1"
    std::string text;
    std::string freq;  // "1523 Hz", the fraction dropped
    bool operator==(const PlanRow&) const = default;
};
std::vector<PlanRow> plan_rows(const std::vector<std::pair<std::string, float>>& plan);
// "In attesa: Q9EZ (+3), Q4NHJ (-12)" for the entries still waiting; empty when none waits.
std::string waiting_line(const std::vector<Hound>& hounds);
// Whether message `text` is being sent: the station transmits now and sends exactly this non-empty text.
bool message_on_air(bool transmitting, std::string_view tx_text, std::string_view text);

// ---- "Trasmissione"

struct SwitchLook {
    std::string_view text;
    Color text_color;
    Color fill;
    Color stroke;
    bool operator==(const SwitchLook&) const = default;
};
SwitchLook tx_switch_look(bool tx_enabled);
SwitchLook tune_look(bool tune);
// Look of the fixed-colour buttons of the transmit card and the confirm window (same in both looks).
SwitchLook stop_look();
SwitchLook card_log_look();     // "Registra QSO" of the transmit card
SwitchLook partner_log_look();  // "Registra QSO" of the partner card and "Registra" of the confirm window

// Receive and transmit audio frequencies are held within 100..2950 Hz.
float clamp_audio(float hz);

// The four choices of the operating-mode row.
enum class ModeChoice : std::uint8_t { Normal, Fox, Hound, Contest };
inline constexpr std::array<ModeChoice, 4> MODE_CHOICES{ModeChoice::Normal, ModeChoice::Fox, ModeChoice::Hound,
                                                        ModeChoice::Contest};
std::string_view mode_label(ModeChoice choice);

// The operating mode as the row sees it: Normale/Fox/Hound and whether the contest is chosen.
struct ModeRow {
    std::uint8_t fh_mode = 0;
    bool contest = false;
    bool open_contest_tab = false;  // the settings window opens on its Contest tab
    bool operator==(const ModeRow&) const = default;
};
bool mode_selected(const ModeRow& row, ModeChoice choice);
ModeRow click_mode(ModeRow row, ModeChoice choice);

// What changing the operating mode (outside a contest) does.
struct ModeSwitch {
    bool clear_hounds = false;
    float tx_freq = 0.0f;
    std::optional<std::string_view> toast;  // in ACCENT
    bool operator==(const ModeSwitch&) const = default;
};
ModeSwitch mode_switch(std::uint8_t from, std::uint8_t to, float tx_freq);

// The calls waiting for the double reply: the caller queue in order, then every unfinished queue entry not
// listed yet.
std::vector<std::string> queue_calls(const std::vector<Caller>& callers, const std::vector<Hound>& hounds);
// "Q9EZ, Q4NHJ".
std::string join_calls(const std::vector<std::string>& calls);

struct HoundStateLook {
    std::string_view text;
    Color color;
    bool operator==(const HoundStateLook&) const = default;
};
HoundStateLook hound_state_look(std::uint8_t state);
// The Fox line under the stream slider, with the base transmit frequency.
std::string fox_line(float tx_freq);

}  // namespace kyb_wom::app
