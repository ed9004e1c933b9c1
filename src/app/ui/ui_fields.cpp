// The control styles the settings window's tabs share: headings, help texts, row labels, status lines,
// captioned fields, text fields with the edit menu, and drag values that keep typed values in range.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "app/ui/ui_kit.hpp"
#include "editmenu/editmenu.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app::ui {

void heading(std::string_view text, float gap) {
    vspace(gap);
    small_caps(text);
}

void help(std::string_view text, float size) { wrapped_label(text, size, MUTED()); }

void row_label(std::string_view text, float size) {
    ImGui::AlignTextToFramePadding();
    label(text, size, MUTED());
    ImGui::SameLine();
}

void status_line(std::string_view text, Color color, float size) { wrapped_label(text, size, color); }

void begin_field(std::string_view caption) {
    begin_column();
    label(caption, 10.5f, MUTED());
}

void end_field() { end_column(); }

bool text_field(const char* id, std::string& text, float width, const char* hint, int flags,
                int (*callback)(ImGuiInputTextCallbackData*)) {
    // A hint that does not fit would be cut off in the middle of a word.
    if (hint != nullptr)
        width = std::max(width, ImGui::CalcTextSize(hint).x + 2.0f * ImGui::GetStyle().FramePadding.x + 2.0f);
    ImGui::SetNextItemWidth(width);
    const bool changed = hint != nullptr ? ImGui::InputTextWithHint(id, hint, &text, flags, callback)
                                         : ImGui::InputText(id, &text, flags, callback);
    return editmenu::edit_menu(changed);
}

// While a field is active ImGui shows its own edit buffer rather than the state, so without this the operator
// would see the lower-case letters typed until leaving the field, although the state is already upper case.
// ImGui puts a field back to its text from before the edit on Escape; here every keystroke already went
// into the state (and into the messages built from it), so a revert would silently undo work the operator
// believes is kept. Leaving the field before ImGui's own handling sees the key keeps the text.
// The key is then spent: a window that Escape closes stays open when Escape only left a field.
void keep_text_on_escape() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr || g->ActiveId == 0 || g->InputTextState.ID != g->ActiveId) return;
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    if (!ImGui::IsKeyPressed(escape, false)) return;
    ImGui::ClearActiveID();
    g->IO.KeysDownDuration[escape] = 1e-6f;  // held, no longer pressed in this frame
}

void enter_activates() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr || (g->ActiveId != 0 && g->InputTextState.ID == g->ActiveId)) return;
    const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter), pad = ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter);
    if ((enter >= 0 && g->IO.KeysDown[enter]) || (pad >= 0 && g->IO.KeysDown[pad]))
        g->IO.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

// ImGui's Tab only stops at fields and drags, and from a control that has the keyboard focus but is not being
// edited it starts again at the window's first field. Every control is a stop here, and Tab goes on from the
// focused one; buttons and check boxes are focused (Space or Enter then activates them), fields start editing.
void keyboard_navigation() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return;
    // ImGui's navigation needs Space mapped; a platform layer without keys gets none.
    if (g->IO.KeyMap[ImGuiKey_Space] >= 0) g->IO.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (!g->NavMoveSubmitted || (g->NavMoveFlags & ImGuiNavMoveFlags_Tabbing) == 0) return;
    if ((g->NavMoveFlags & ImGuiNavMoveFlags_FocusApi) != 0) return;  // a focus request of the program's own
    g->NavMoveFlags |= ImGuiNavMoveFlags_FocusApi;
    if (g->NavTabbingDir == 0 && g->NavId != 0 && !g->NavDisableHighlight) g->NavTabbingDir = +1;
}

int upper_case_edit(ImGuiInputTextCallbackData* data) {
    const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const std::string upper = util::to_upper(text);
    if (upper == text) return 0;
    if (upper.size() == text.size()) {
        std::memcpy(data->Buf, upper.data(), upper.size());
        data->BufDirty = true;
    } else {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, upper.data(), upper.data() + upper.size());
    }
    return 0;
}

namespace {

// The drag value a plain click asked to open for typing, and the frame of that click.
ImGuiID typing_asked = 0;
int typing_asked_in = -1;

// The drag works on a signed 64-bit copy, so that a typed negative number counts as below the range instead of
// wrapping round to a huge unsigned value.
template <class T>
bool drag_clamped(const char* id, T& value, float speed, T min, T max, const char* format, float width) {
    ImGui::SetNextItemWidth(width);
    std::int64_t v = std::clamp<std::int64_t>(value, min, max);
    const std::int64_t lo = min, hi = max;
    const bool changed = typed_on_click(id, [&] {
        return ImGui::DragScalar(id, ImGuiDataType_S64, &v, speed, &lo, &hi, format, ImGuiSliderFlags_AlwaysClamp);
    });
    value = static_cast<T>(std::clamp(v, lo, hi));
    return changed;
}

}  // namespace

// ImGui opens a drag value for typing only on Ctrl+click or a double click, which nothing on screen tells. A
// plain click (pressed and let go without moving) opens it here too, with the number selected, so that it is
// typed over as in any other program; dragging works as before.
bool typed_on_click(const char* id, const std::function<bool()>& drag) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID item = ImGui::GetID(id);
    if (typing_asked == item && typing_asked_in == ImGui::GetFrameCount() - 1) {
        typing_asked = 0;
        g.NavActivateInputId = item;
    }
    const bool was_typing = ImGui::TempInputIsActive(item);
    const bool changed = drag();
    if (!was_typing && ImGui::IsItemDeactivated() && !ImGui::TempInputIsActive(item) &&
        ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left) &&
        ImGui::IsItemHovered()) {
        typing_asked = item;
        typing_asked_in = ImGui::GetFrameCount();
    }
    return changed;
}

bool drag_u32(const char* id, std::uint32_t& value, float speed, std::uint32_t min, std::uint32_t max,
              const char* format, float width) {
    return drag_clamped(id, value, speed, min, max, format, width);
}

bool drag_u16(const char* id, std::uint16_t& value, float speed, std::uint16_t min, std::uint16_t max,
              const char* format, float width) {
    return drag_clamped(id, value, speed, min, max, format, width);
}

bool slider_db(const char* id, float& value, float min, float max, float width) {
    // The value goes beside the slider: inside it the knob would cover the value whenever it sits in the middle.
    const float value_w = text_size("-40.0 dB", 13.0f).x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetNextItemWidth(std::max(40.0f, width - value_w - spacing));
    float v = std::clamp(value, min, max);
    // While the value is typed into the slider its text must show; otherwise only the knob does.
    const bool typing = ImGui::TempInputIsActive(ImGui::GetID(id));
    if (!typing) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    const bool changed = ImGui::SliderFloat(id, &v, min, max, "%.1f", ImGuiSliderFlags_AlwaysClamp);
    if (!typing) ImGui::PopStyleColor();
    // Steps of 0.5 dB, typed values too.
    value = std::clamp(std::round(v * 2.0f) / 2.0f, min, max);
    ImGui::SameLine(0.0f, spacing);
    ImGui::AlignTextToFramePadding();
    label(fmt::format("{:.1f} dB", value), 13.0f, TEXT());
    return changed;
}

bool fits_on_line(float width) { return ImGui::GetContentRegionAvail().x >= width; }

void wrapped_checkbox(const char* id, std::string_view label, bool& value) {
    ImGui::Checkbox(id, &value);
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::PopTextWrapPos();
    if (ImGui::IsItemClicked()) value = !value;
}

}  // namespace kyb_wom::app::ui
