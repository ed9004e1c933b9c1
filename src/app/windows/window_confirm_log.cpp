// The confirm-before-logging window "Registra QSO": the waiting entry for checking and editing, the switch of
// the confirmation step, and "Registra" / "Annulla".

#include <imgui.h>
#include <imgui_stdlib.h>

#include <optional>
#include <string>

#include "app/cards/log_view.hpp"
#include "app/cards/side_panel_view.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

namespace {

// Shows a QSO waiting to be logged, lets the operator edit it and then logs it, drops it or keeps
// it for the next frame. The entry waits in log_draft, and the window is drawn as long as that
// holds one. log_window moves the entry into a local, the helpers edit that local and report the
// clicks, and confirm_outcome turns buttons, keys and the close box into one result. Each result
// must pass on the entry or give it up, because log_draft is empty by then.
constexpr float CONTENT_WIDTH = 430.0f;

// What was pressed in one frame. With everything false by default, a frame in which the body is
// not drawn is decided by the close box alone.
struct Clicks {
    bool save = false;
    bool cancel = false;
    // Needed only to tell an Enter that worked the switch from one that means "Registra".
    bool toggled = false;  // the confirmation switch
};

// Draws one row per field that confirm_fields gives for the entry's contest. The list is fetched
// once, before the first row, so a contest changed while drawing affects the rows from the next
// frame on.
void field_grid(LogEntry& entry) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 4.0f));
    if (ImGui::BeginTable("##fields", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (const ConfirmField& f : confirm_fields(entry.contest)) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ui::label(f.label, TextSize::BODY, MUTED());
            ImGui::TableNextColumn();
            // The part after ## is not displayed but makes the widget's identity, so two fields in
            // the list must not share a label.
            const std::string id = "##" + std::string(f.label);
            ImGui::PushFont(font(Family::Mono, f.font_size));
            ImGui::SetNextItemWidth(f.width);
            // f.text is a pointer to a member of LogEntry, so typing goes straight into the entry
            // and no copying back is needed.
            editmenu::edit_menu(ImGui::InputText(id.c_str(), &(entry.*f.text)));
            ImGui::PopFont();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// The save button takes its colours from partner_log_look, so a change there shows here too.
Clicks buttons() {
    Clicks clicks;
    const SwitchLook save = partner_log_look();
    clicks.save = ui::look_button(
        "Registra", ui::ButtonLook{save.text_color, save.fill, save.stroke, 9.0f, TextSize::BUTTON, ImVec2(150, 36)});
    ImGui::SameLine();
    clicks.cancel = ui::look_button("Annulla", ui::ButtonLook{TEXT(), CARD2(), ui::brighten(CARD2(), 1.4f), 9.0f,
                                                              TextSize::BUTTON, ImVec2(110, 36)});
    return clicks;
}

// Both arguments are changed in place. The switch writes prompt_log at once, so its new state
// stays even when the QSO is then discarded.
Clicks window_body(LogEntry& entry, bool& prompt_log) {
    ImGui::Dummy(ImVec2(CONTENT_WIDTH, 0.0f));
    ui::label(confirm_summary(entry), 12.5f, MUTED());
    ui::label(confirm_times(entry), 12.5f, MUTED());
    ui::vspace(8.0f);
    field_grid(entry);
    ui::vspace(8.0f);
    const bool toggled = ImGui::Checkbox("Chiedi sempre conferma prima di registrare", &prompt_log);
    ui::vspace(8.0f);
    Clicks clicks = buttons();
    clicks.toggled = toggled;
    return clicks;
}

}  // namespace

void KybApp::log_window() {
    if (!log_draft) return;
    LogEntry entry = std::move(*log_draft);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly;
    // otherwise the next frame could show a hollow entry.
    log_draft.reset();

    bool open = true;
    Clicks clicks;
    // Set in every frame, so the window stays centred and cannot be dragged away.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(ui::card_fill()));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(scale(GREEN(), 0.6f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    const bool shown = ImGui::Begin("Registra QSO", &open,
                                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (shown) {
        clicks = window_body(entry, prompt_log);
        // From the keyboard: Enter is "Registra" (in a field too) unless it pressed another control, Escape is
        // "Annulla" (an Escape that only left a field was spent there).
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
            // The false turns key repeat off, so a key held down counts once.
            const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                               ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
            if (enter && !clicks.cancel && !clicks.toggled) clicks.save = true;
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) clicks.cancel = true;
        }
    }
    ImGui::End();

    // Decided after End, when the fields have written their last changes into the entry and it can
    // be moved away.
    switch (confirm_outcome(clicks.save, clicks.cancel, open)) {
        case ConfirmOutcome::Save:
            close_log_draft(std::move(entry));
            break;
        case ConfirmOutcome::Discard:
            // Passing none closes the draft without an entry; the local one is dropped on return.
            close_log_draft(std::nullopt);
            break;
        case ConfirmOutcome::Keep:
            // Puts the entry back with this frame's edits; without this the window would vanish
            // after one frame and the QSO with it.
            log_draft = std::move(entry);
            break;
    }
}

}  // namespace kyb_wom::app
