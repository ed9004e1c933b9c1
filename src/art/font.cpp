// Fonts for the pictures: the Windows fonts folder when there is one, the embedded DejaVu faces otherwise,
// and text drawn into a picture with anti-aliased coverage.

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>

#include "art/art.hpp"
#include "art/blend.hpp"
#include "assets/assets.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::art {

// Turns font bytes into a parsed face and draws UTF-8 text with it, one glyph at a time. load_font
// tries names in the Windows fonts folder, the built-in getters parse embedded bytes on first use,
// and both go through parse_font. A Font holds its parsed data by pointer, and one without any is
// valid input to draw_text, which then draws nothing. Glyph coverage reaches the picture through a
// clipping blend, so text may run past the edges.
struct Font::Parsed {
    // info points into this buffer, so the bytes must stay unchanged and in place for as long as
    // info is used.
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

namespace {

// Bytes that do not parse give an empty Font, so the getters can still return a reference.
Font builtin(assets::Bytes bytes) {
    auto font = parse_font(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    return font ? *font : Font{};
}

void blend(Picture& p, std::int64_t x, std::int64_t y, float c, Rgbf colour) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    blend_pixel(p.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), c, {colour.r, colour.g, colour.b});
}

}  // namespace

std::optional<Font> parse_font(std::vector<unsigned char> bytes) {
    auto parsed = std::make_shared<Font::Parsed>();
    // The bytes move to their final home before stbtt_InitFont, which stores the pointer it is
    // given.
    parsed->bytes = std::move(bytes);
    if (parsed->bytes.empty()) return std::nullopt;
    // Index 0 picks the first face when the file is a collection.
    const int offset = stbtt_GetFontOffsetForIndex(parsed->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&parsed->info, parsed->bytes.data(), offset)) return std::nullopt;
    return Font{std::move(parsed)};
}

std::optional<Font> load_font(std::span<const std::string_view> names) {
    const auto windir = platform::env_path("WINDIR");
    if (!windir) return std::nullopt;
    for (std::string_view name : names) {
        auto bytes = platform::read_whole_file(*windir / "Fonts" / std::filesystem::path(std::string(name)));
        // A file that cannot be read or parsed passes the turn to the next name, so the list is in
        // order of preference.
        if (!bytes) continue;
        if (auto font = parse_font(std::vector<unsigned char>(bytes->begin(), bytes->end()))) return font;
    }
    return std::nullopt;
}

const Font& builtin_bold() {
    // A local static is built once, even with several threads calling, and the reference stays
    // good until the program ends.
    static const Font font = builtin(assets::dejavu_sans_bold());
    return font;
}

const Font& builtin_regular() {
    static const Font font = builtin(assets::dejavu_sans());
    return font;
}

// x is where the pen starts and y the baseline. The result is the distance the pen moved, kerning
// and advances included, not the width of the inked pixels.
float draw_text(Picture& picture, const Font& font, std::string_view text, float x, float y, float size, Rgbf colour) {
    if (!font.parsed) return 0.0f;
    const stbtt_fontinfo* info = &font.parsed->info;
    const float scale = stbtt_ScaleForPixelHeight(info, size);
    float pen = x;
    int previous = 0;
    bool first = true;
    for (char32_t cp : util::code_points(text)) {
        const int glyph = stbtt_FindGlyphIndex(info, static_cast<int>(cp));
        if (!first) pen += scale * static_cast<float>(stbtt_GetGlyphKernAdvance(info, previous, glyph));
        first = false;
        // The pen keeps its fraction, and the rasteriser gets it as a shift, so rounding does not
        // add up along the line. A pen at 352.4 draws at column 352 with a shift of 0.4; floor
        // keeps the shift from 0 up to 1 for negative positions too.
        const float ox = std::floor(pen), oy = std::floor(y);
        const float shift_x = pen - ox, shift_y = y - oy;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(info, glyph, scale, scale, shift_x, shift_y, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // A space has an empty box: nothing is drawn, but the advance below still counts.
        if (w > 0 && h > 0) {
            std::vector<unsigned char> coverage(std::size_t(w) * h);
            stbtt_MakeGlyphBitmapSubpixel(info, coverage.data(), w, h, w, scale, scale, shift_x, shift_y, glyph);
            for (int gy = 0; gy < h; ++gy)
                for (int gx = 0; gx < w; ++gx) {
                    const unsigned char c = coverage[std::size_t(gy) * w + gx];
                    if (c == 0) continue;
                    blend(picture, static_cast<std::int64_t>(ox) + x0 + gx, static_cast<std::int64_t>(oy) + y0 + gy,
                          c / 255.0f, colour);
                }
        }
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(info, glyph, &advance, &bearing);
        pen += scale * static_cast<float>(advance);
        previous = glyph;
    }
    return pen - x;
}

}  // namespace kyb_wom::art
