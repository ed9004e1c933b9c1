/*
 * Finds a font by exact, case-sensitive file name in a fixed table of name and function pairs,
 * calling only the matching entry's function for its bytes.
 */
#include <array>
#include <utility>

#include "assets/assets.hpp"

namespace kyb_wom::assets {

namespace {

struct NamedFont {
    std::string_view file_name;
    Bytes (*bytes)();
};

constexpr std::array<NamedFont, 3> FONTS{{
    {"DejaVuSans.ttf", dejavu_sans},
    {"DejaVuSans-Bold.ttf", dejavu_sans_bold},
    {"DejaVuSansMono.ttf", dejavu_sans_mono},
}};

}  // namespace

std::optional<Bytes> font(std::string_view file_name) {
    for (const auto& f : FONTS)
        if (f.file_name == file_name) return f.bytes();
    return std::nullopt;
}

}  // namespace kyb_wom::assets
