#pragma once
// Two real ImGui text fields with the edit menu, in a headless context driven frame by frame with mouse and key
// input as the GLFW backend would give it, and a clipboard of the test's own.

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "editmenu/editmenu.hpp"

namespace kyb_wom::editmenu::testing {

// GLFW's key codes, which the backend puts into io.KeyMap.
constexpr std::array<std::pair<ImGuiKey, int>, 22> GLFW_KEYS{{
    {ImGuiKey_Tab, 258},       {ImGuiKey_LeftArrow, 263}, {ImGuiKey_RightArrow, 262}, {ImGuiKey_UpArrow, 265},
    {ImGuiKey_DownArrow, 264}, {ImGuiKey_PageUp, 266},    {ImGuiKey_PageDown, 267},   {ImGuiKey_Home, 268},
    {ImGuiKey_End, 269},       {ImGuiKey_Insert, 260},    {ImGuiKey_Delete, 261},     {ImGuiKey_Backspace, 259},
    {ImGuiKey_Space, 32},      {ImGuiKey_Enter, 257},     {ImGuiKey_Escape, 256},     {ImGuiKey_KeyPadEnter, 335},
    {ImGuiKey_A, 65},          {ImGuiKey_C, 67},          {ImGuiKey_V, 86},           {ImGuiKey_X, 88},
    {ImGuiKey_Y, 89},          {ImGuiKey_Z, 90},
}};

enum Field { A = 0, B = 1 };

class TextFields {
public:
    TextFields() {
        previous_ = ImGui::GetCurrentContext();
        ctx_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        for (const auto& [key, code] : GLFW_KEYS) io.KeyMap[key] = code;
        io.ClipboardUserData = this;
        io.GetClipboardTextFn = [](void* self) -> const char* {
            auto& clip = static_cast<TextFields*>(self)->clipboard;
            return clip ? clip->c_str() : nullptr;
        };
        io.SetClipboardTextFn = [](void* self, const char* text) { static_cast<TextFields*>(self)->clipboard = text; };
        frames(2);
    }
    ~TextFields() {
        ImGui::DestroyContext(ctx_);
        ImGui::SetCurrentContext(previous_ == ctx_ ? nullptr : previous_);
    }
    TextFields(const TextFields&) = delete;
    TextFields& operator=(const TextFields&) = delete;

    ImGuiContext& ctx() { return *ctx_; }
    ImGuiIO& io() { return ctx_->IO; }

    // One frame: the raw-input hook, then the window (or two) with the drawn fields, each followed by its edit menu.
    void frame(const std::function<void()>& also = {}) {
        editmenu::inject(*ctx_, editmenu::clipboard_text);
        ImGui::NewFrame();
        begin_window("fields", ImVec2(0, 0));
        for (int i = 0; i < 2; ++i) {
            if (i == B && b_in_own_window) {
                ImGui::End();
                begin_window("other", ImVec2(420, 0));
            }
            ImGui::PushID(i);
            if (drawn[i]) {
                edited[i] |= editmenu::edit_menu(ImGui::InputText("##field", text[i].data(), text[i].size()));
                id[i] = ImGui::GetItemID();
                rect[i] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            }
            ImGui::PopID();
        }
        if (also) also();
        ImGui::End();
        ImGui::Render();
    }
    static void begin_window(const char* name, ImVec2 at) {
        ImGui::SetNextWindowPos(at);
        ImGui::SetNextWindowSize(ImVec2(360, 300));
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    void click(ImVec2 at, int button) {
        io().MousePos = at;
        frame();
        io().MouseDown[button] = true;
        frame();
        io().MouseDown[button] = false;
        frame();
    }
    void press(ImGuiKey key, bool shift = false) {
        const int code = io().KeyMap[key];
        io().KeyShift = shift;
        io().KeysDown[code] = true;
        frame();
        io().KeysDown[code] = false;
        io().KeyShift = false;
        frame();
    }

    // Clicks into the field, goes to the end of its text, then `left` characters to the left, selecting them
    // when `select`.
    void place_cursor(Field f, int left, bool select) {
        click(rect[f].GetCenter(), 0);
        press(ImGuiKey_End);
        for (int i = 0; i < left; ++i) press(ImGuiKey_LeftArrow, select);
    }

    // The menu's entries as the open popup shows them: label → where the mouse hovers it.
    std::map<std::string, ImVec2> open_menu(Field f) {
        click(rect[f].GetCenter(), 1);
        frames(2);  // an appearing popup takes its size in its first frames
        std::map<std::string, ImVec2> found;
        ImGuiWindow* popup = menu_window();
        if (!popup) return found;
        const ImVec2 pos = popup->Pos, size = popup->Size;
        for (float y = pos.y; y < pos.y + size.y; y += 1.0f) {
            io().MousePos = ImVec2(pos.x + size.x / 2, y);
            frame();
            for (const char* label : LABELS)
                if (ctx_->HoveredId == ImHashStr(label, 0, popup->ID) && !found.count(label))
                    found[label] = io().MousePos;
        }
        return found;
    }
    // Opens the menu of the field and clicks the entry, then lets the chosen action play out.
    void choose(Field f, const std::string& label) {
        const auto entries = open_menu(f);
        const auto it = entries.find(label);
        if (it == entries.end()) return;
        click(it->second, 0);
        frames(6);
    }

    // The open edit menu, if any.
    ImGuiWindow* menu_window() const {
        return ctx_->OpenPopupStack.empty() ? nullptr : ctx_->OpenPopupStack.back().Window;
    }
    bool active(Field f) const { return ctx_->ActiveId == id[f]; }
    // The field's selection as (start, end), none when ImGui holds no edit state for it.
    std::optional<std::pair<int, int>> selection(Field f) const {
        const ImGuiInputTextState& s = ctx_->InputTextState;
        if (s.ID != id[f]) return std::nullopt;
        return std::pair{std::min(s.Stb.select_start, s.Stb.select_end),
                         std::max(s.Stb.select_start, s.Stb.select_end)};
    }
    std::string value(Field f) const { return text[f].data(); }

    static constexpr std::array<const char*, 4> LABELS{"Taglia            Ctrl+X", "Copia             Ctrl+C",
                                                       "Incolla           Ctrl+V", "Seleziona tutto   Ctrl+A"};

    std::array<std::array<char, 64>, 2> text{{{"Q1KMN"}, {"JN45"}}};
    bool b_in_own_window = false;  // field B in a second window beside the first
    std::array<bool, 2> drawn{true, true};
    std::array<bool, 2> edited{false, false};  // what InputText returned through edit_menu, over all frames
    std::array<ImGuiID, 2> id{};
    std::array<ImRect, 2> rect{};
    std::optional<std::string> clipboard = std::string();  // none: the clipboard cannot be read

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* ctx_ = nullptr;
};

}  // namespace kyb_wom::editmenu::testing
