#pragma once
// The style handed to ImGui: the colours of the current look, corner radii, spacing and the default font.

namespace kyb_wom::app {

// Installs the look chosen by LIGHT into the current ImGui context's style.
void setup_style();

}  // namespace kyb_wom::app
