// Input that the program itself adds before each frame: the text edit menu's pending action, Enter on a focused
// control; and characters
// the fields cannot hold, refused with a notice.

#include <imgui.h>

#include "app/kyb_app.hpp"
#include "app/ui/ui_kit.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

void KybApp::raw_input_hook() {
    if (ImGuiContext* ctx = ImGui::GetCurrentContext()) editmenu::inject(*ctx, editmenu::clipboard_text);
    ui::enter_activates();
    if (ui::refuse_wide_characters()) toast("Emoji e simboli speciali non ammessi nei campi di testo", AMBER());
}

}  // namespace kyb_wom::app
