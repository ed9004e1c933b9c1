// Characters beyond U+FFFF: ImGui's characters are 16 bits wide here, so it would turn each of them (an emoji,
// say) into U+FFFD, and that replacement would end up in the log and the settings. They are refused instead,
// before ImGui sees them: typed ones are taken out of the input queue, pasted ones out of the clipboard text.

#include <imgui.h>

#include <string>
#include <string_view>
#include <utility>

#include "app/ui/ui_kit.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app::ui {

namespace {

// The clipboard reader the platform gave ImGui, and what the filter last handed out (ImGui keeps the
// pointer until the next read).
struct ClipboardFilter {
    const char* (*source)(void*) = nullptr;
    std::string text;
    bool refused = false;
};
ClipboardFilter& clipboard_filter() {
    static ClipboardFilter filter;
    return filter;
}

const char* filtered_clipboard(void* user_data) {
    ClipboardFilter& f = clipboard_filter();
    const char* raw = f.source != nullptr ? f.source(user_data) : nullptr;
    if (raw == nullptr) return nullptr;
    bool dropped = false;
    f.text = without_wide_characters(raw, dropped);
    f.refused = f.refused || dropped;
    return f.text.c_str();
}

}  // namespace

std::string without_wide_characters(std::string_view utf8, bool& dropped) {
    std::string out;
    out.reserve(utf8.size());
    for (const char32_t cp : util::code_points(utf8)) {
        if (cp > 0xFFFF) {
            dropped = true;
            continue;
        }
        out += util::encode_utf8(cp);
    }
    return out;
}

bool refuse_wide_characters() {
    if (ImGui::GetCurrentContext() == nullptr) return false;
    ImGuiIO& io = ImGui::GetIO();
    ClipboardFilter& f = clipboard_filter();
    if (io.GetClipboardTextFn != nullptr && io.GetClipboardTextFn != &filtered_clipboard) {
        f.source = io.GetClipboardTextFn;
        io.GetClipboardTextFn = &filtered_clipboard;
    }
    bool refused = std::exchange(f.refused, false);
    // ImGui queues a character it cannot hold as U+FFFD.
    ImVector<ImWchar>& queue = io.InputQueueCharacters;
    for (int i = 0; i < queue.Size;) {
        if (queue[i] == IM_UNICODE_CODEPOINT_INVALID) {
            queue.erase(queue.Data + i);
            refused = true;
        } else {
            ++i;
        }
    }
    return refused;
}

}  // namespace kyb_wom::app::ui
