// The settings window "Impostazioni": anchored to the top right corner, a tab bar of seven buttons, the body
// of the selected tab in a scroll area, and the footer that says edits save themselves.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/kyb_app.hpp"
#include "app/ui/layout.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/windows/settings_tabs.hpp"

namespace kyb_wom::app {

namespace {

constexpr float RIGHT_INSET = 20.0f;
constexpr float TOP = 84.0f;
constexpr float CONTENT_WIDTH = 540.0f;
constexpr float BODY_MAX_HEIGHT = 560.0f;
constexpr float MARGIN = 12.0f;
constexpr float SCROLLBAR_GAP = 8.0f;
constexpr float RADIUS = 14.0f;
// Room kept free under the window, above the status bar.
constexpr float BOTTOM_GAP = 6.0f;

constexpr ImGuiWindowFlags WINDOW_FLAGS = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                          ImGuiWindowFlags_NoSavedSettings;

ui::ButtonLook tab_look(bool selected) {
    if (selected) return {BG(), ACCENT(), ACCENT(), 8.0f, 13.0f, ImVec2(0.0f, 28.0f)};
    return {MUTED(), CARD2(), BORDER(), 8.0f, 13.0f, ImVec2(0.0f, 28.0f)};
}

// The footer's height: its gap and one line of 11-point text.
float footer_height() { return 4.0f + ImGui::GetStyle().ItemSpacing.y + ui::text_size("Ag", 11.0f).y; }

}  // namespace

void KybApp::open_settings(std::uint8_t tab) {
    if (tab == AUDIO_TAB) device_lister.request();
    show_settings = true;
    settings_tab = tab;
}

void KybApp::take_device_lists() {
    if (auto lists = device_lister.poll()) {
        in_devices = std::move(lists->inputs);
        out_devices = std::move(lists->outputs);
    }
}

void KybApp::settings_window() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x - RIGHT_INSET, TOP), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(ui::card_fill()));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(scale(ACCENT(), 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(MARGIN, MARGIN));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, RADIUS);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    const bool shown = ImGui::Begin("Impostazioni", &show_settings, WINDOW_FLAGS);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (!shown) {
        ImGui::End();
        return;
    }

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < SETTINGS_TABS.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const std::string label = std::string(SETTINGS_TABS[i].label) + "##tab";
        if (ui::look_button(label.c_str(), tab_look(i == settings_tab))) open_settings(static_cast<std::uint8_t>(i));
    }
    ImGui::PopStyleVar();

    ui::vspace(6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
    ui::vspace(4.0f);

    // The scroll area fits its content up to 560 points, and shrinks further when the application window is
    // too low, so that the footer stays above the status bar. The content height is the one of the last frame,
    // kept in the toolkit's own memory of the area.
    // Each tab has its own area, so its scroll position and height stay when another tab is shown.
    ImGui::PushID(settings_tab);
    const ImGuiID body_id = ImGui::GetID("##body");
    ImGuiStorage* memory = ImGui::GetStateStorage();
    const float room =
        display.y - STATUS_BAR_HEIGHT - BOTTOM_GAP - ImGui::GetCursorScreenPos().y - footer_height() - MARGIN;
    const float wanted = memory->GetFloat(body_id, BODY_MAX_HEIGHT);
    const float height = std::max(60.0f, std::min({wanted, BODY_MAX_HEIGHT, room}));
    ImGui::BeginChild(body_id, ImVec2(CONTENT_WIDTH, height), false, ImGuiWindowFlags_NoBackground);
    // Texts wrap and rows end a little short of the scroll bar, not right against it.
    ImGuiWindow* area = ImGui::GetCurrentWindow();
    area->WorkRect.Max.x -= SCROLLBAR_GAP;
    area->ContentRegionRect.Max.x -= SCROLLBAR_GAP;
    SETTINGS_TABS[std::min<std::size_t>(settings_tab, SETTINGS_TABS.size() - 1)].body(*this);
    const ImGuiWindow* body = ImGui::GetCurrentWindow();
    const float content = body->DC.CursorMaxPos.y - (body->Pos.y - body->Scroll.y) + body->WindowPadding.y;
    ImGui::EndChild();
    memory->SetFloat(body_id, std::max(1.0f, content));
    ImGui::PopID();

    ui::vspace(4.0f);
    ui::label("Le impostazioni si salvano da sole.", 11.0f, MUTED());
    ImGui::End();
}

void KybApp::network_controls() {
    udp_controls();
    ImGui::Separator();
    psk_controls();
    ImGui::Separator();
    remote_controls();
}

}  // namespace kyb_wom::app
