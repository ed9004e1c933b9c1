#pragma once
// The program's pictures: the logo cut out of the embedded emblem and drawn at any size, the banners, the
// installer pictures, and the writer of the artwork files.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::art {

// Row-major RGBA, 8 bits per channel, straight (not premultiplied) alpha, top row first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    static Picture blank(std::uint32_t width, std::uint32_t height);
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &rgba[(std::size_t(y) * width + x) * 4]; }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

// The master made from an encoded picture: the circle around its dark pixels cut out with a soft edge; the
// whole picture when it has no such circle, an 8 × 8 night-blue square when it does not decode.
Picture master_from(std::span<const unsigned char> encoded);
// The round emblem cut out of the embedded logo picture, built on the first call; the same picture afterwards.
const Picture& logo_master();
// The master scaled to a square of `side` pixels (0 counts as 1).
Picture render_logo(std::uint32_t side);

// Lanczos-3 resampling of a straight-alpha picture to width × height (each at least 1): separable, sample
// centres at (i + 0.5) × ratio, the kernel widened by the ratio when shrinking and renormalised at the borders,
// computed on premultiplied colour in floating point; pixels left without alpha come out as (0, 0, 0, 0).
Picture resize_lanczos3(const Picture& source, std::uint32_t width, std::uint32_t height);

// Source-over of `top` on `base` at (x, y); pixels outside `base` are clipped, transparent ones skipped.
void place_over(Picture& base, const Picture& top, std::int64_t x, std::int64_t y);

// An outline font read whole into memory.
struct Font {
    struct Parsed;
    std::shared_ptr<const Parsed> parsed;
};

// A font from its file's bytes (the first face); none when they do not parse.
std::optional<Font> parse_font(std::vector<unsigned char> bytes);
// The first of `names` that lies in "Fonts" under the folder named by WINDIR and parses; none without WINDIR.
std::optional<Font> load_font(std::span<const std::string_view> names);
// The embedded DejaVu Sans Bold and DejaVu Sans, for pictures drawn where WINDIR has no fonts.
const Font& builtin_bold();
const Font& builtin_regular();

// Colour as red, green, blue 0..1.
struct Rgbf {
    float r = 0, g = 0, b = 0;
};

// Draws UTF-8 `text` with its baseline at y, starting at x, in type whose ascent-to-descent height is `size`
// pixels; returns the pen advance (the text's width).
float draw_text(Picture& picture, const Font& font, std::string_view text, float x, float y, float size, Rgbf colour);

// The banner at width × height: background, waterfall, spectrum line, logo and texts.
Picture render_banner(std::uint32_t width, std::uint32_t height);
// The installer's side picture, `width` × `height`: the waterfall end of a banner twice as wide as high,
// darkened at the top, with the logo.
Picture installer_side(std::uint32_t width, std::uint32_t height);
// The logo over opaque white, n × n.
Picture installer_small(std::uint32_t n);

// PNG (RGBA) and BMP (24-bit, alpha dropped) files as bytes; an error text when the encoder fails.
util::Result<std::string> encode_png(const Picture& picture);
util::Result<std::string> encode_bmp(const Picture& picture);

// Writes the ten artwork files into `folder` (created with its parents) and returns their names in order.
// Each file goes through a temporary file and a rename, so a failed write leaves an earlier copy whole.
util::Result<std::vector<std::string>> write_all(const std::filesystem::path& folder);

}  // namespace kyb_wom::art
