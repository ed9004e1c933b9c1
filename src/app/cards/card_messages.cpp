// The "Messaggi" card: the multi-stream box, the six transmit messages with their selection and on-air
// mark, the message rebuild, automatic sequencing and the choice of the transmit periods.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/cards/side_panel.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

namespace {

// Draws the transmit messages and lets the operator edit, pick and rebuild them. messages_card
// works out the on-air state once per frame and hands it to the multi-stream box and the rows, so
// they agree. Typing writes straight into app.tx_msgs, a Tx button goes through pick_message, and
// the rebuild button calls gen_msgs.
constexpr float ON_AIR_MARK = 30.0f;

// A frame of the card's whole width with the given look.
ui::FrameStyle full_width(ui::FrameStyle s) {
    // Margins and stroke must be set on s before this call, since they are taken off the width.
    // With 300 px available, 16 px of margins and a 1 px stroke, the content gets 282 px.
    s.content_width = std::max(1.0f, ImGui::GetContentRegionAvail().x - s.inner.width() - 2.0f * s.stroke_width);
    return s;
}

bool any_open(const std::vector<Hound>& hounds) {
    // False for an empty queue and for one whose hounds are all Finished.
    return std::any_of(hounds.begin(), hounds.end(), [](const Hound& h) { return h.state != Hound::Finished; });
}

void multi_box(const KybApp& app, bool on_air) {
    ui::FrameStyle box;
    box.fill = scale(RED(), 0.08f);
    box.stroke = scale(RED(), 0.5f);
    box.stroke_width = 1.0f;
    box.radius = 8.0f;
    box.inner = ui::Margin::symmetric(8.0f, 6.0f);
    ui::begin_frame(full_width(box));
    ui::small_caps(multi_box_heading(on_air));
    // An empty plan gets a line saying that the answer starts with the next period, so the box is
    // never bare.
    if (app.multi_plan.empty()) ui::label("Risponde dal prossimo periodo", 12.0f, MUTED());
    for (const PlanRow& row : plan_rows(app.multi_plan)) {
        ui::Row line = ui::Row::at_cursor(18.0f);
        line.label(row.number, TextSize::MONO, RED(), Family::Mono);
        line.label(row.text, 13.5f, TEXT(), Family::Mono);
        line.label(row.freq, 11.0f, MUTED());
        line.finish();
    }
    const std::string waiting = waiting_line(app.hounds);
    if (!waiting.empty()) ui::wrapped_label(waiting, 12.0f, AMBER());
    ui::end_frame();
}

void message_row(KybApp& app, std::size_t i, bool on_air_now, bool contest) {
    const bool selected = i == app.tx_sel;
    // Judged by the text being sent, not by the selection, so the mark can stand on another row
    // than the highlighted one.
    const bool on_air = message_on_air(on_air_now, app.tx_text, app.tx_msgs[i]);
    ui::FrameStyle frame;
    if (selected) {
        frame.fill = scale(RED(), 0.14f);
        frame.stroke = scale(RED(), 0.6f);
    }
    // Stroke width, radius and margins are the same for all rows, so a row keeps its size when it
    // is selected.
    frame.stroke_width = 1.0f;
    frame.radius = 8.0f;
    frame.inner = ui::Margin::symmetric(4.0f, 2.0f);
    // The field's ID "##text" is the same in every row; the index keeps the rows apart.
    ImGui::PushID(static_cast<int>(i));
    ui::begin_frame(full_width(frame));

    ui::ButtonLook button{selected ? rgb(0xffffff) : MUTED(),
                          selected ? RED() : CARD2(),
                          selected ? RED() : BORDER(),
                          6.0f,
                          TextSize::MONO,
                          ImVec2(42.0f, 24.0f),
                          Family::Mono};
    const std::string name = "Tx" + std::to_string(i + 1);
    // selected was read before this, so the highlight of the picked row moves on the next frame.
    if (ui::look_button(name.c_str(), button)) pick_message(app, i);
    // The hint goes through "%s" so that a percent sign in it is not read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(message_hint(i, contest)).c_str());

    ImGui::SameLine();
    ImGui::PushFont(font(Family::Mono, 14.0f));
    // The field gives up 30 px only while the TX mark is shown: 260 px available become 230. The
    // floor of 1 matters because ImGui gives zero and negative widths a meaning of their own.
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - (on_air ? ON_AIR_MARK : 0.0f)));
    editmenu::edit_menu(ImGui::InputText("##text", &app.tx_msgs[i]));
    ImGui::PopFont();
    if (on_air) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ui::label("TX", 12.0f, RED());
    }

    ui::end_frame();
    ImGui::PopID();
}

void parity_choice(KybApp& app) {
    ImGui::AlignTextToFramePadding();
    ui::label("Trasmetto nei periodi", 12.5f, MUTED());
    constexpr std::array<std::pair<std::uint64_t, const char*>, 2> CHOICES{{{0, "pari (1°)"}, {1, "dispari (2°)"}}};
    for (const auto& [value, text] : CHOICES) {
        ImGui::SameLine();
        // The width is set to the text's own, because a Selectable of zero width fills the line
        // and would leave no room for the next choice.
        if (ImGui::Selectable(text, app.tx_parity == value, 0, ImVec2(ImGui::CalcTextSize(text).x, 0.0f)))
            app.tx_parity = value;
    }
}

}  // namespace

void messages_card(KybApp& app) {
    ImGui::PushID("messages");
    const bool contest = app.contest != NO_CONTEST;
    const bool on_air_now = transmitting_now(app.tx_slot, app.slot);
    ui::card_title(RED(), "Messaggi", "il prossimo da trasmettere è evidenziato");
    const MultiBoxInput box{
        app.fh_mode, app.double_reply, contest, app.tx_sel, app.dx_call, app.multi_plan.empty(), any_open(app.hounds)};
    if (multi_box_shown(box)) {
        multi_box(app, on_air_now);
        ui::vspace(4.0f);
    }

    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    // Only the vertical gap shrinks, to 2 px between the rows; the horizontal gap between button
    // and field stays as it was.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 2.0f));
    for (std::size_t i = 0; i < app.tx_msgs.size(); ++i) message_row(app, i, on_air_now, contest);
    ImGui::PopStyleVar();
    ui::vspace(2.0f);

    if (ImGui::Button("Genera messaggi")) app.gen_msgs();
    ImGui::SameLine();
    ImGui::Checkbox("Sequenza automatica", &app.auto_seq);
    parity_choice(app);
    ImGui::PopID();
}

// An index past the end picks the last message, so 9 out of six messages gives index 5; tx_msgs
// must not be empty, or size() - 1 would wrap. Picking also restarts the watchdog and clears its
// trip. refresh_tx_now comes last, when the new selection and the watchdog state are in place.
void pick_message(KybApp& app, std::size_t index) {
    app.tx_sel = std::min<std::size_t>(index, app.tx_msgs.size() - 1);
    app.watchdog_start = now_utc();
    app.watchdog_tripped = false;
    app.refresh_tx_now(now_utc());
}

}  // namespace kyb_wom::app
