// The "Trasmissione" card: transmit switch, stop, tune, "Registra QSO", the audio frequencies, the hold of the
// transmit frequency, the operating mode with its own controls, and the transmit-audio block.

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/cards/side_panel.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"

namespace kyb_wom::app {

namespace {

// Draws the transmit card and holds the actions behind its controls. The switches go through
// toggle_tx, stop_tx and toggle_tune, which share the tx_enabled and tune flags and tx_slot in
// KybApp. The operating mode is edited on a copy: fh_controls lets mode_choices change a ModeRow,
// apply_mode_row carries out the difference, and then the controls of the resulting mode are
// drawn. A running contest shows its rules in their place.
constexpr const char* DOUBLE_REPLY_HINT =
    "Quando chiami CQ e ti rispondono più stazioni, rispondi a due insieme (due segnali a 60 Hz di distanza). "
    "Chiudendo un QSO mandi \"A RR73; B <TU> -08\": chiudi A e rispondi a B nello stesso messaggio. Vale anche se "
    "ti chiamano mentre lavori un'altra stazione.";
constexpr const char* HOUND_HINT =
    "Doppio clic sul CQ della Fox per chiamarla. La tua TX resta sopra 1000 Hz; quando la Fox manda RR73 il QSO si "
    "registra e la TX si ferma.";

// The label of a button whose text changes, keeping one identity for it.
std::string with_id(std::string_view text, const char* id) { return std::string(text) + "###" + id; }

// A hover text that wraps, for the long hints.
void hover_hint(const char* text) {
    // Looks at the last item submitted, so the call must directly follow the control it explains.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360.0f);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void switch_rows(KybApp& app) {
    // Two buttons share the line with 8 px between them: 300 px available give 146 px each.
    const float h = (ImGui::GetContentRegionAvail().x - 8.0f) / 2.0f;
    const SwitchLook tx = tx_switch_look(app.tx_enabled);
    if (ui::look_button(with_id(tx.text, "tx_switch").c_str(), button_look(tx, ImVec2(h, 40.0f)))) toggle_tx(app);
    ImGui::SameLine(0.0f, 8.0f);
    if (ui::look_button("■  Ferma TX", button_look(stop_look(), ImVec2(h, 40.0f)))) stop_tx(app);

    const SwitchLook tune = tune_look(app.tune);
    if (ui::look_button("♪  Tune", button_look(tune, ImVec2(h, 34.0f)))) toggle_tune(app);
    ImGui::SameLine(0.0f, 8.0f);
    if (ui::look_button("Registra QSO", button_look(card_log_look(), ImVec2(h, 34.0f)))) open_log_draft(app);
}

bool audio_drag(const char* caption, const char* id, float& hz, float width) {
    ui::begin_column();
    ui::small_caps(caption);
    ImGui::SetNextItemWidth(width);
    const bool changed = ui::typed_on_click(
        id, [&] { return ImGui::DragFloat(id, &hz, 1.0f, 100.0f, 2950.0f, "%g Hz", ImGuiSliderFlags_AlwaysClamp); });
    // The drag already holds the value between 100 and 2950; clamp_audio then has the final word,
    // but only on a change, so merely drawing the field does not alter the frequency.
    if (changed) hz = clamp_audio(hz);
    ui::end_column();
    return changed;
}

void frequency_row(KybApp& app) {
    const ImGuiStyle& style = ImGui::GetStyle();
    auto small_width = [&](const char* text) { return ImGui::CalcTextSize(text).x + 2.0f * style.FramePadding.x; };
    const float buttons = small_width("TX = RX") + small_width("RX = TX") + style.ItemSpacing.x;
    // The two fields share what the buttons and the two gaps leave. With 400 px available, 120 px
    // of buttons and 8 px gaps, each gets 132 px; below 60 px they stop shrinking.
    const float drag = std::max(60.0f, (ImGui::GetContentRegionAvail().x - buttons - 2.0f * style.ItemSpacing.x) / 2);
    audio_drag("RX AUDIO", "##rx_freq", app.rx_freq, drag);
    ImGui::SameLine();
    audio_drag("TX AUDIO", "##tx_freq", app.tx_freq, drag);
    ImGui::SameLine();
    ui::begin_column();
    // Takes the place of the caption above the neighbouring fields, so the buttons stand beside
    // the fields themselves.
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    if (ImGui::SmallButton("TX = RX")) app.tx_freq = app.rx_freq;
    ImGui::SameLine();
    if (ImGui::SmallButton("RX = TX")) app.rx_freq = app.tx_freq;
    ui::end_column();
}

// Changes only row, never the app. A click replaces row at once, so the choices after it in the
// loop are drawn with the new state and those before it on the next frame.
void mode_choices(ModeRow& row) {
    for (std::size_t i = 0; i < MODE_CHOICES.size(); ++i) {
        const ModeChoice choice = MODE_CHOICES[i];
        const std::string text(mode_label(choice));
        if (i > 0) ImGui::SameLine();
        if (ImGui::Selectable(text.c_str(), mode_selected(row, choice), 0,
                              ImVec2(ImGui::CalcTextSize(text.c_str()).x, 0)))
            row = click_mode(row, choice);
    }
}

void normal_controls(KybApp& app) {
    ImGui::Checkbox("Risposta doppia", &app.double_reply);
    hover_hint(DOUBLE_REPLY_HINT);
    if (!app.double_reply) return;
    // The queue shown is put together from both callers and hounds, which is why emptying it has
    // to clear both.
    const std::vector<std::string> calls = queue_calls(app.callers, app.hounds);
    if (calls.empty()) {
        ui::wrapped_label("Coda vuota: chi ti chiama mentre sei in QSO compare qui.", 11.5f, MUTED());
        return;
    }
    const std::string line = "In coda: " + join_calls(calls);
    const float button = ImGui::CalcTextSize("Svuota coda").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    // Worked out before the label is drawn, since the cursor moves afterwards. The button joins
    // the line only if text, gap and button fit together; otherwise it goes below the wrapped
    // text.
    const bool one_line =
        ui::text_size(line, 12.0f).x + ImGui::GetStyle().ItemSpacing.x + button <= ImGui::GetContentRegionAvail().x;
    ui::wrapped_label(line, 12.0f, AMBER());
    if (one_line) ImGui::SameLine();
    if (ImGui::SmallButton("Svuota coda")) empty_reply_queue(app);
    hover_hint("Togli tutte le stazioni in attesa (il QSO in corso continua)");
}

void hound_grid(KybApp& app) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 1.0f));
    // EndTable may be called only when BeginTable returned true, while the padding is popped in
    // either case.
    if (ImGui::BeginTable("##hounds", 4, ImGuiTableFlags_SizingFixedFit)) {
        for (const Hound& h : app.hounds) {
            const HoundStateLook state = hound_state_look(h.state);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ui::label(h.call, TextSize::MONO, TEXT(), Family::Mono);
            ImGui::TableNextColumn();
            ui::label(signed_snr(h.snr), TextSize::MONO, MUTED(), Family::Mono);
            ImGui::TableNextColumn();
            ui::label(state.text, 12.0f, state.color);
            ImGui::TableNextColumn();
            ui::label(h.locator, TextSize::MONO, MUTED(), Family::Mono);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void fox_controls(KybApp& app) {
    ImGui::AlignTextToFramePadding();
    ui::label("Segnali insieme", 12.5f, MUTED());
    ImGui::SameLine();
    // The slider works on a copy held within 1 to 5. A stored 9 shows as 5 and is written back
    // only when the slider is moved.
    int streams = static_cast<int>(std::clamp<std::uint64_t>(app.fox_streams, 1, 5));
    ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x));
    if (ImGui::SliderInt("##fox_streams", &streams, 1, 5, "%d", ImGuiSliderFlags_AlwaysClamp))
        app.fox_streams = static_cast<std::uint64_t>(streams);
    ui::wrapped_label(fox_line(app.tx_freq), 11.0f, MUTED());
    if (app.hounds.empty()) {
        ui::label("Coda vuota: chi ti chiama compare qui.", 12.0f, MUTED());
        return;
    }
    hound_grid(app);
    // Comes after hound_grid has finished its loop over the same vector.
    if (ImGui::SmallButton("Svuota coda")) app.hounds.clear();
}

}  // namespace

void transmit_card(KybApp& app) {
    ImGui::PushID("transmit");
    ui::card_title(VIOLET(), "Trasmissione", "");
    ui::vspace(4.0f);
    switch_rows(app);
    ui::vspace(6.0f);
    frequency_row(app);
    ImGui::Checkbox("Tieni ferma la frequenza TX", &app.tx_hold);
    ui::vspace(6.0f);
    ui::small_caps("MODO DI LAVORO");
    app.fh_controls();
    ui::vspace(6.0f);
    app.tx_audio_controls();
    ImGui::PopID();
}

void KybApp::fh_controls() {
    // before keeps the state as it was drawn. Its last field starts false in each frame, so the
    // contest settings are opened only by a click made now.
    const ModeRow before{fh_mode, contest != NO_CONTEST, false};
    ModeRow row = before;
    mode_choices(row);
    // Applied before the checks below, so a mode chosen now shows its own controls in the same
    // frame.
    apply_mode_row(*this, before, row);
    if (const auto running = contest::from_byte(contest)) {
        ui::wrapped_label(running->rules(), 11.0f, MUTED());
        return;
    }
    switch (fh_mode) {
        case 0:
            normal_controls(*this);
            break;
        case 1:
            fox_controls(*this);
            break;
        // Any mode other than 0 and 1 gets the Hound hint.
        default:
            ui::wrapped_label(HOUND_HINT, 11.0f, MUTED());
            break;
    }
}

void toggle_tx(KybApp& app) {
    const bool was_on = app.tx_enabled;
    app.tx_enabled = !was_on;
    // Switching off clears the slot only if a transmission is running now; any other slot is kept,
    // and switching on does not touch it.
    if (was_on && transmitting_now(app.tx_slot, app.slot)) app.tx_slot.reset();
}

// Clears everything whether or not something was on: the transmit switch, tune, the slot and the
// call stored in rr73_call, so none of them outlasts the stop.
void stop_tx(KybApp& app) {
    app.tx_enabled = false;
    app.tune = false;
    app.tx_slot.reset();
    app.contest_state.rr73_call.reset();
    app.toast("Trasmissione fermata", AMBER());
}

void toggle_tune(KybApp& app) {
    const bool was_on = app.tune;
    app.tune = !was_on;
    // Starting to tune drops the transmit slot; ending it changes the flag alone.
    if (!was_on) app.tx_slot.reset();
}

// Runs on every frame, also without a click, when before and after are equal. The steps below must
// therefore do nothing for an unchanged row, and mode_switch has to hand back the same tx_freq for
// equal modes.
void apply_mode_row(KybApp& app, const ModeRow& before, const ModeRow& after) {
    app.fh_mode = after.fh_mode;
    if (after.open_contest_tab) {
        app.show_settings = true;
        app.settings_tab = 6;
    }
    // Compared with before so that set_contest runs only on a change, not on each frame. Switching
    // on takes the kind kept in contest_config.
    if (after.contest != before.contest)
        app.set_contest(after.contest ? std::optional<contest::Contest>(app.contest_config.kind) : std::nullopt);
    // Reads the contest state after set_contest has run. While a contest is on, the hounds and the
    // transmit frequency are left as they are.
    if (app.contest != NO_CONTEST) return;
    const ModeSwitch change = mode_switch(before.fh_mode, app.fh_mode, app.tx_freq);
    if (change.clear_hounds) app.hounds.clear();
    app.tx_freq = change.tx_freq;
    if (change.toast) app.toast(std::string(*change.toast), ACCENT());
}

// Only the waiting stations go: dx_call and the transmit state stay, so the QSO in progress is not
// cut short.
void empty_reply_queue(KybApp& app) {
    app.callers.clear();
    app.hounds.clear();
    app.toast("Coda svuotata", MUTED());
}

}  // namespace kyb_wom::app
