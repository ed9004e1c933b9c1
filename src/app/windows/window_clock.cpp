// The clock window "Orario e sincronizzazione": the verdict on the PC clock, the check and the system clock's
// resynchronisation, the automatic correction, and the manual shift for DX stations with a wrong clock.

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

#include "app/kyb_app.hpp"
#include "app/system_texts.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/clock_logic.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Shows how far the PC clock can be relied on and lets the operator check it, resynchronise it or
// shift the program's time. The last check is kept in clock_result as a pair of its time and its
// result, and the badge and the window both read it. The automatic correction and the manual shift
// are kept in clock_auto and clock_manual; after a change to either, clock_shift_apply must run
// for it to take effect. In the window, the shift controls all work on one local value that is
// stored once at the end.
constexpr float CONTENT_WIDTH = 470.0f;
constexpr float SHIFT_SLIDER_WIDTH = 220.0f;

// The disabled state is opened and closed under the same condition, so Dear ImGui's stack stays
// balanced. A disabled button reports no click.
bool plain_button(const char* label, bool enabled = true) {
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::Button(label);
    if (!enabled) ImGui::EndDisabled();
    return clicked && enabled;
}

}  // namespace

// Before the first check there is no result and the verdict gets a null pointer, as the window's
// state line does.
std::pair<std::string, Color> KybApp::clock_badge() const {
    Shown b = clock_verdict(clock_result ? &clock_result->second : nullptr, clock_auto, clock_manual);
    return {std::move(b.text), b.color};
}

void KybApp::clock_window(double system_now) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The pivot (1, 0) places the window by its top right corner: on a display 1280 wide its right
    // edge is at 1264, 90 pixels from the top.
    ImGui::SetNextWindowPos(ImVec2(display.x - 16.0f, 90.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(LIGHT ? Color{255, 255, 255, 255} : Color{20, 28, 50, 255}));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(scale(ACCENT(), 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f, 14.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    bool open = true;
    const bool shown = ImGui::Begin("Orario e sincronizzazione", &open,
                                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (shown) {
        ImGui::Dummy(ImVec2(CONTENT_WIDTH, 0.0f));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + CONTENT_WIDTH);
        ui::small_caps("OROLOGIO DEL PC");
        const ClockResult* result = clock_result ? &clock_result->second : nullptr;
        const Shown state = clock_state_line(result, clock_result ? clock_result->first : 0.0, system_now);
        ui::wrapped_label(state.text, 13.0f, state.color);

        // While a check is under way clock_rx is set: the label changes and the button is blocked,
        // so a second check cannot be started from here.
        if (plain_button(clock_rx ? "Controllo…" : "Controlla ora", !clock_rx)) start_clock_check();
        ImGui::SameLine();
        if (plain_button(clock_sync_rx ? "Sincronizzo…" : CLOCK_SYNC_BUTTON, !clock_sync_rx)) {
            start_clock_sync();
        }
        // Refers to the item drawn last, so it must directly follow the button. The flag keeps the
        // hint available while a resynchronisation blocks the button.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", CLOCK_SYNC_HINT);
        }
        // The checkbox has already written clock_auto when it returns true, so the new setting is
        // the one applied.
        if (ImGui::Checkbox("Correggi l'orario dentro KYB-WOM con l'ora di Internet", &clock_auto)) clock_shift_apply();
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Anche se l'orologio del PC è sbagliato, KYB-WOM trasmette e decodifica all'ora giusta");
        }
        ui::vspace(8.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
        ImGui::Separator();
        ImGui::PopStyleVar();

        ui::small_caps("SPOSTAMENTO PER STAZIONI DX CON L'OROLOGIO SBAGLIATO");
        ui::wrapped_label(
            "Se una stazione ha un DT molto alto (es. +2,0 s) è in ritardo: sposta l'orario di KYB-WOM dello stesso "
            "valore e vi sentirete a vicenda. Ricordati di azzerarlo dopo il QSO.",
            11.5f, MUTED());
        // A working copy: the buttons, the slider and the alignment change v, and clock_manual
        // keeps the old value for the comparison below.
        float v = clock_manual;
        if (plain_button("−0,5")) v -= 0.5f;
        ImGui::SameLine();
        ImGui::SetNextItemWidth(SHIFT_SLIDER_WIDTH);
        ImGui::SliderFloat("##shift", &v, -5.0f, 5.0f, "%.1f s");
        ImGui::SameLine();
        if (plain_button("+0,5")) v += 0.5f;
        ImGui::SameLine();
        if (plain_button("Azzera", v != 0.0f)) v = 0.0f;

        // Trimmed and in capitals, so a call typed in small letters or with spaces around it is
        // looked up in the same form.
        const std::string partner = util::to_upper(util::trim(dx_call));
        if (!partner.empty()) {
            if (const auto dt = last_dt_of(partner)) {
                ui::label(fmt::format("{}: DT {:+.1f} s", partner, *dt), TextSize::MONO, TEXT(), Family::Mono);
                // A DT below 0.3 s either way is shown without offering an alignment.
                if (std::fabs(*dt) >= 0.3f) {
                    ImGui::SameLine();
                    // The DT is added to the present shift and does not replace it: with a shift
                    // of 0.5 s and a DT of 1.2 s, v becomes 1.7 before the step below.
                    if (plain_button(fmt::format("Allinea a {}", partner).c_str())) v += *dt;
                }
            }
        }
        // The buttons are not held to the slider's ends: from 5.0, a click on +0,5 gives 5.5.
        // Every value therefore goes through clock_shift_step before it is stored.
        v = clock_shift_step(v);
        // Differences up to 0.01 s count as no change, so rounding in the step does not apply the
        // shift anew in each frame.
        if (std::fabs(v - clock_manual) > 0.01f) {
            clock_manual = v;
            clock_shift_apply();
        }
        // Read after the value is stored, so the note already speaks of the new shift.
        if (const std::string note = clock_shift_note(clock_manual); !note.empty()) ui::label(note, 12.0f, AMBER());
        ImGui::PopTextWrapPos();
    }
    ImGui::End();
    if (!open) show_clock = false;
}

}  // namespace kyb_wom::app
