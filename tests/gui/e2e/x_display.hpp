#pragma once
// The X display as the operator sees it: pictures of a top-level window read back from the X server (the
// window's real pixels, not the program's own screenshot), and the window manager's close request. The mouse
// is moved and clicked with xdotool by the test itself.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::testing {

using Rgb = std::array<int, 3>;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, rows top to bottom

    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Every channel within `tolerance` of the other colour's.
bool near(Rgb a, Rgb b, int tolerance);

// Writes the picture as a PNG file, creating missing folders.
util::Status save_png(const Picture& picture, const std::filesystem::path& file);

class XDisplay {
public:
    // Opens the display named by DISPLAY.
    static util::Result<XDisplay> open();
    XDisplay(XDisplay&& other) noexcept;
    XDisplay& operator=(XDisplay&&) = delete;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();

    // The pixels of the window (its inner area); none when it cannot be read, e.g. once it is gone.
    std::optional<Picture> grab(unsigned long window) const;
    // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
    util::Status request_close(unsigned long window) const;

private:
    explicit XDisplay(void* display) : display_(display) {}
    void* display_;
};

// The first visible window of the process whose name matches the xdotool regular expression, searched until
// `seconds` have passed.
std::optional<unsigned long> find_window(long pid, const std::string& name_regex, double seconds);

}  // namespace kyb_wom::testing
