// Input that the program itself adds before each frame: the text edit menu's pending action.

#include <imgui.h>

#include "app/kyb_app.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

void KybApp::raw_input_hook() {
    if (ImGuiContext* ctx = ImGui::GetCurrentContext()) editmenu::inject(*ctx, editmenu::clipboard_text);
}

}  // namespace kyb_wom::app
