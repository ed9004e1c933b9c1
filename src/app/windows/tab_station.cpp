// The settings window's first tab, "Stazione": call and locator, the power written into the log, the
// transmit options, the look and the clock.

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// A captioned one-line field in the 16-point monospace font that shows what it is typed in upper case.
bool station_field(const char* caption, const char* id, std::string& text, float width) {
    ui::begin_field(caption);
    ImGui::PushFont(font(Family::Mono, 16.0f));
    const bool changed =
        ui::text_field(id, text, width, nullptr, ImGuiInputTextFlags_CallbackEdit, ui::upper_case_edit);
    ImGui::PopFont();
    ui::end_field();
    return changed;
}

// What a selectable's background looks like over the window fill.
Color selectable_fill(bool selected, bool hovered) {
    const Color under = ui::card_fill();
    if (!selected && !hovered) return under;
    const ImVec4 v = ImGui::GetStyleColorVec4(hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header);
    const auto mix = [&](float c, std::uint8_t u) {
        return static_cast<std::uint8_t>(std::clamp(c * v.w * 255.0f + u * (1.0f - v.w) + 0.5f, 0.0f, 255.0f));
    };
    return Color{mix(v.x, under.r), mix(v.y, under.g), mix(v.z, under.b), 255};
}

// One of the two look buttons; the moon lies outside the toolkit's 16-bit characters and is drawn as a shape
// in the room its label leaves for it.
bool look_choice(const char* label, bool selected, bool moon) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool picked = ImGui::Selectable(label, selected, ImGuiSelectableFlags_None, ImVec2(110.0f, 0.0f));
    if (moon) {
        const float h = ImGui::GetTextLineHeight();
        ui::draw_moon(ImGui::GetWindowDrawList(), ImVec2(at.x + h * 0.45f, at.y + h * 0.5f), h * 0.36f, AMBER(),
                      selectable_fill(selected, ImGui::IsItemHovered()));
    }
    return picked;
}

}  // namespace

void KybApp::station_controls() {
    bool changed = station_field("NOMINATIVO", "##my_call", my_call, 130.0f);
    ImGui::SameLine(0.0f, 16.0f);
    changed |= station_field("LOCATORE", "##my_grid", my_grid, 80.0f);
    if (changed) {
        my_call = util::to_upper(my_call);
        my_grid = util::to_upper(my_grid);
        gen_msgs();
    }
    ui::help("Scrivi qui il tuo nominativo: i messaggi si aggiornano da soli.", 11.5f);

    ui::vspace(6.0f);
    ui::row_label("Potenza (W) per il log");
    ui::drag_u32("##tx_power_w", tx_power_w, 0.25f, 0, 2000, "%lld W", 90.0f);

    ui::heading("TRASMISSIONE");
    ImGui::Checkbox("Salta Tx1: rispondendo a un CQ parti subito col rapporto (come JTDX)", &skip_tx1);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Il QSO dura un periodo in meno: utile nei pile-up. Il locatore non viene inviato.");
    ui::row_label("Watchdog TX: ferma la trasmissione dopo");
    ui::drag_u32("##tx_watchdog_min", tx_watchdog_min, 0.25f, 0, 99, "%lld min", 70.0f);
    ImGui::SameLine();
    ui::row_label("senza attività (0 = mai)");
    ImGui::NewLine();
    ui::help(
        "Come in WSJT-X: se nessuno ti risponde e non tocchi niente, la radio non resta a trasmettere da sola. "
        "Ogni risposta, clic o QSO registrato fa ripartire il conteggio.");

    ui::heading("ASPETTO");
    if (look_choice("     Scuro##dark", !theme, true)) theme = false;
    ImGui::SameLine();
    if (look_choice("☀  Chiaro##light", theme, false)) theme = true;

    ui::heading("ORARIO");
    const auto [badge, color] = clock_badge();
    ImGui::AlignTextToFramePadding();
    ui::label(badge, 12.5f, color);
    ImGui::SameLine(0.0f, 12.0f);
    if (ImGui::Button("Orario e sincronizzazione…")) show_clock = true;
}

}  // namespace kyb_wom::app
