#pragma once
// The fonts compiled into the program. The bytes live as long as the program; ImGui must not free them
// (ImFontConfig::FontDataOwnedByAtlas = false when handing them to AddFontFromMemoryTTF).

#include <optional>
#include <string_view>

#include "assets/embed.hpp"

namespace kyb_wom::assets {

Bytes dejavu_sans();       // DejaVuSans.ttf
Bytes dejavu_sans_bold();  // DejaVuSans-Bold.ttf
Bytes dejavu_sans_mono();  // DejaVuSansMono.ttf

// An embedded font by its file name ("DejaVuSans.ttf"); none when no such font is embedded.
std::optional<Bytes> font(std::string_view file_name);

}  // namespace kyb_wom::assets
