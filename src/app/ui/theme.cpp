/*
 * Builds a complete ImGui style from the palette and installs it in one assignment. The colours
 * are read through LIGHT while the style is built, so the flag must be set first and the setup run
 * again after each change of look. The fonts must be installed beforehand for the body font to
 * become the default.
 */
#include "app/ui/theme.hpp"

#include <imgui.h>

#include "app/ui/fonts.hpp"
#include "app/ui/palette.hpp"

namespace kyb_wom::app {

namespace {

// Fills that only the style uses, dark and light.
Color window_fill() { return pick(rgb(0x141c32), rgb(0xffffff)); }
Color hovered_fill() { return pick(rgb(0x263458), rgb(0xd6e2f4)); }
// Despite its name, this colours the slider knob while it is held.
Color hovered_text() { return pick(rgb(0xffffff), rgb(0x0a1020)); }
Color pressed_fill() { return pick(rgb(0x1e5a82), rgb(0xb4d6f0)); }
// Shared by selected rows, selected text and the active tab, so a change here shows in all three.
Color selection_fill() { return pick(rgb(0x1c6082), rgb(0xb0d6f2)); }

void set_colors(ImGuiStyle& style) {
    // ImGui stores straight alpha as floats, so each premultiplied palette colour is converted
    // here; a raw Color would look too dark when translucent.
    auto set = [&](ImGuiCol slot, Color c) { style.Colors[slot] = to_imgui_vec4(c); };
    set(ImGuiCol_WindowBg, window_fill());
    set(ImGuiCol_PopupBg, CARD2());
    set(ImGuiCol_MenuBarBg, CARD2());
    set(ImGuiCol_Text, TEXT());
    set(ImGuiCol_TextDisabled, MUTED());
    set(ImGuiCol_Border, BORDER());
    set(ImGuiCol_Separator, BORDER());
    set(ImGuiCol_SeparatorHovered, scale(ACCENT(), 0.6f));
    set(ImGuiCol_SeparatorActive, ACCENT());
    // Text fields, sliders and check boxes sit on the input background.
    set(ImGuiCol_FrameBg, INPUT());
    set(ImGuiCol_FrameBgHovered, hovered_fill());
    set(ImGuiCol_FrameBgActive, pressed_fill());
    set(ImGuiCol_Button, CARD2());
    set(ImGuiCol_ButtonHovered, hovered_fill());
    set(ImGuiCol_ButtonActive, pressed_fill());
    set(ImGuiCol_Header, selection_fill());
    set(ImGuiCol_HeaderHovered, hovered_fill());
    set(ImGuiCol_HeaderActive, pressed_fill());
    set(ImGuiCol_CheckMark, TEXT());
    set(ImGuiCol_SliderGrab, ACCENT());
    set(ImGuiCol_SliderGrabActive, hovered_text());
    set(ImGuiCol_TextSelectedBg, selection_fill());
    set(ImGuiCol_NavHighlight, ACCENT());
    set(ImGuiCol_Tab, CARD2());
    set(ImGuiCol_TabHovered, hovered_fill());
    set(ImGuiCol_TabActive, selection_fill());
    set(ImGuiCol_TitleBg, window_fill());
    set(ImGuiCol_TitleBgActive, window_fill());
    set(ImGuiCol_TitleBgCollapsed, window_fill());
    set(ImGuiCol_ChildBg, Color{0, 0, 0, 0});
}

void set_sizes(ImGuiStyle& style) {
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    // 14-point text plus 6 above and below: interactive widgets are 26 high.
    style.FramePadding = ImVec2(10.0f, 6.0f);
    style.FrameRounding = 8.0f;
    style.GrabRounding = 8.0f;
    style.PopupRounding = 8.0f;
    style.FrameBorderSize = 1.0f;
    style.WindowBorderSize = 1.0f;
    // Together with the transparent ChildBg, this lets child regions show whatever is drawn behind
    // them.
    style.ChildBorderSize = 0.0f;
}

}  // namespace

void setup_style() {
    // Starting from a fresh style keeps nothing of the previous look, but also drops style fields
    // changed elsewhere.
    ImGuiStyle style;
    if (LIGHT)
        ImGui::StyleColorsLight(&style);
    else
        ImGui::StyleColorsDark(&style);
    // Must follow the stock colours, which would overwrite these; slots not set here keep the
    // stock value.
    set_colors(style);
    set_sizes(style);
    ImGui::GetStyle() = style;
    // Without installed fonts the lookup gives null and the current default stays.
    if (ImFont* body = font(Family::Proportional, TextSize::BODY)) ImGui::GetIO().FontDefault = body;
}

}  // namespace kyb_wom::app
