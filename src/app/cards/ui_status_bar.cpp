// The status bar: receive state, receive gain with the level meter, transmit level, and on the right the
// log summary, the PSK Reporter state and the program version.

#include <imgui.h>

#include <cmath>
#include <string>
#include <string_view>

#include "app/cards/bars_logic.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_hover.hpp"

namespace kyb_wom::app {

namespace {

// Sizes are ImGui units. The slider and meter sizes are also the sizes reserved in the row, so
// placing and drawing stay in step.
constexpr float TEXT_SIZE = 12.0f;
constexpr float SLIDER_WIDTH = 90.0f;
constexpr float METER_WIDTH = 110.0f;
constexpr float METER_HEIGHT = 8.0f;

ImVec2 v2(float x, float y) { return ImVec2(x, y); }

// A slider without a value field, in half-dB steps, kept inside its range.
void db_slider(ui::Row& row, const char* id, float& value, float lo, float hi) {
    // Padding and font go on first because GetFrameHeight depends on both; measured earlier, the
    // reserved height would not match the slider drawn. Both are popped before returning, so the
    // rest of the bar keeps its own style.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, v2(4.0f, 2.0f));
    ImGui::PushFont(font(Family::Proportional, TEXT_SIZE));
    row.place(v2(SLIDER_WIDTH, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(SLIDER_WIDTH);
    // The empty format hides the number, and AlwaysClamp also limits a value typed with
    // Ctrl-click. Rounding runs only on a change: 3.3 doubles to 6.6, rounds to 7 and is stored as
    // 3.5.
    if (ImGui::SliderFloat(id, &value, lo, hi, "", ImGuiSliderFlags_AlwaysClamp))
        value = std::clamp(std::round(value * 2.0f) / 2.0f, lo, hi);
    ImGui::PopFont();
    ImGui::PopStyleVar();
}

}  // namespace

// The left row is filled first; what it leaves free becomes the right row, filled from the right
// edge inwards. Moving an item between these steps therefore changes the room of those after it.
void KybApp::status_bar(ui::Row& row) {
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // A lost capture is reported only while audio_source is 1; for other sources the usual state
    // is shown even if capture_lost is still set.
    const Shown state =
        capture_lost && audio_source == 1
            ? lost_stream("RX", capture_lost->label)
            : source_state(audio_source, capture ? &capture->label : nullptr, jt9_found.has_value(), decode_secs);
    const ImVec2 dot = row.place(v2(10.0f, 10.0f));
    dl->AddCircleFilled(v2(dot.x + 5.0f, dot.y + 5.0f), 4.0f, to_imgui(state.color));
    row.label(state.text, TEXT_SIZE, MUTED());
    row.space(14.0f);

    row.label("Guadagno RX", TEXT_SIZE, MUTED());
    db_slider(row, "##rx_gain", rx_gain_db, -30.0f, 30.0f);
    // Built after the slider, so the tooltip has the value as rounded in this frame.
    ui::hover_text(gain_tooltip(rx_gain_db));
    // The meter and its figure change with every block of audio. Each under a clip of its own, they are parts of
    // the picture apart from the rest of the bar, which is then not drawn again with them.
    const Meter meter = level_meter(waterfall.level);
    const ImVec2 m = row.place(v2(METER_WIDTH, METER_HEIGHT));
    dl->PushClipRect(v2(m.x - 1.0f, m.y - 1.0f), v2(m.x + METER_WIDTH + 1.0f, m.y + METER_HEIGHT + 1.0f), true);
    dl->AddRectFilled(m, v2(m.x + METER_WIDTH, m.y + METER_HEIGHT), to_imgui(INPUT()), 4.0f);
    // At fraction 0 no bar is drawn; at 0.5 it covers 55 of the 110 units.
    if (meter.fraction > 0.0f)
        dl->AddRectFilled(m, v2(m.x + meter.fraction * METER_WIDTH, m.y + METER_HEIGHT), to_imgui(meter.color), 4.0f);
    dl->PopClipRect();
    const std::string level = db_text(waterfall.level);
    // The text is measured before drawing because its clip rectangle must be pushed first.
    const ImVec2 level_size = ui::text_size(level, TEXT_SIZE, Family::Mono);
    const ImVec2 at = row.place(level_size);
    dl->PushClipRect(v2(at.x - 2.0f, at.y - 2.0f), v2(at.x + level_size.x + 2.0f, at.y + level_size.y + 2.0f), true);
    ui::label(level, TEXT_SIZE, MUTED(), Family::Mono);
    dl->PopClipRect();
    row.space(12.0f);

    row.label("Livello TX", TEXT_SIZE, MUTED());
    db_slider(row, "##tx_level", tx_level_db, -40.0f, 0.0f);
    ui::hover_text(tx_level_tooltip(tx_level_db));
    row.label(db_text(tx_level_db), TEXT_SIZE, MUTED(), Family::Mono);
    if (output_lost) {
        const Shown lost = lost_stream("TX", output_lost->label);
        row.space(12.0f);
        row.label(lost.text, TEXT_SIZE, lost.color);
    }

    // Must follow the last item on the left, since it takes the bounds still free there.
    ui::Row right(row.free_min(), row.free_max(), ui::Row::Dir::RightToLeft, ImGui::GetStyle().ItemSpacing.x);
    const std::string version = "KYB-WOM v" + std::string(VERSION);
    right.place(ui::text_size(version, TEXT_SIZE));
    ImGui::PushID("version");
    // The button takes the clicks and the hover; the text is then drawn over its rectangle, so
    // both share one size.
    if (ImGui::InvisibleButton("##v", ui::text_size(version, TEXT_SIZE))) show_about = true;
    ui::hover_text("Versione del programma: clic per le informazioni");
    ui::text_at(dl, ImGui::GetItemRectMin(), ImVec2(0, 0), version, TEXT_SIZE, MUTED());
    ImGui::PopID();
    right.space(16.0f);

    if (reporter) {
        // Until a status has arrived, a default one stands in.
        const pskreporter::Status status = psk_status.value_or(pskreporter::Status{});
        const Shown psk = psk_item(status.error.has_value(), status.sent);
        right.label(psk.text, TEXT_SIZE, psk.color);
        ui::hover_text(psk_tooltip(status.pending));
        right.space(16.0f);
    }

    const std::string full = log_summary(log);
    const std::string brief = log_summary_brief(log);
    // Read after the version and the reporter have taken their room, so the log summary is the
    // item that shortens or disappears in a narrow window.
    const float free = right.free_max().x - right.free_min().x;
    switch (summary_fit(free, ui::text_size(full, TEXT_SIZE).x, ui::text_size(brief, TEXT_SIZE).x)) {
        case SummaryFit::Full:
            right.label(full, TEXT_SIZE, MUTED());
            break;
        case SummaryFit::Brief:
            right.label(brief, TEXT_SIZE, MUTED());
            // The short form keeps the full text within reach as a tooltip.
            ui::hover_text(full);
            break;
        case SummaryFit::None:
            break;
    }
    row.finish();
}

}  // namespace kyb_wom::app
