#pragma once
// The program's icon: the logo at the six sizes of a Windows ICO file, each image a PNG.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "art/art.hpp"
#include "util/result.hpp"

namespace kyb_wom::icon {

inline constexpr std::array<std::uint32_t, 6> SIZES = {256, 64, 48, 32, 24, 16};

// The icon's picture at `size` pixels.
art::Picture render(std::uint32_t size);

// The window icon: the 64-pixel logo as raw RGBA with its width and height.
struct IconData {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
IconData icon_data();

// The ICO file's bytes: header, six directory entries, the six PNGs.
util::Result<std::string> ico_bytes();

// Writes the icon file (parent folders created); through a temporary file and a rename, so a failed write
// leaves an earlier file whole.
util::Status write_ico(const std::filesystem::path& path);

}  // namespace kyb_wom::icon
