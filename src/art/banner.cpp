// The banners (a dark block with the logo and the name beside a synthetic waterfall) and the installer
// pictures cut from them. Every "random" value comes from a fixed mixer, so a size always gives one picture.

#include <algorithm>
#include <array>
#include <cmath>

#include "art/art.hpp"
#include "art/blend.hpp"
#include "dsp/palette.hpp"

namespace kyb_wom::art {

namespace {

// Paints a banner in layers on one Picture: background with waterfall, spectrum line, logo, then
// texts, so the order of the calls decides what covers what. render_banner works out the geometry
// and the table of traces once and hands them to the painters; as waterfall and spectrum line read
// the same traces, the peaks line up with the streaks. The tall installer picture darkens the
// right-hand columns of a banner twice as wide as high, while the small one is the logo on white.
constexpr std::size_t TRACES = 20;
constexpr std::array<std::string_view, 4> TITLE_FONTS = {"seguibl.ttf", "segoeuib.ttf", "bahnschrift.ttf",
                                                         "arialbd.ttf"};
constexpr std::array<std::string_view, 3> LINE_FONTS = {"seguisb.ttf", "segoeui.ttf", "arial.ttf"};

// The xor comes first because an input of 0 would otherwise stay 0 through the shifts and the
// product. Products wrap modulo 2^32, which is defined for unsigned values.
std::uint32_t mix16(std::uint32_t v) {
    v ^= 0x85ebca6bu;
    v ^= v >> 15;
    v *= 0x2c1b3c6du;
    v ^= v >> 12;
    return v & 0xffffu;
}

float unit(std::uint32_t v) { return static_cast<float>(mix16(v)) / 65535.0f; }

struct Trace {
    float x, start, length, strength;
};

// With split 0.5 the x positions fall between 0.58 and 0.98 of the width. A start may be as low as
// -0.3, above the top edge, so a streak can already be running at the first row.
std::array<Trace, TRACES> traces(float split) {
    std::array<Trace, TRACES> t{};
    for (std::uint32_t k = 0; k < TRACES; ++k) {
        t[k].x = split + 0.08f + unit(k * 0x08d12e65u + 0x9e3779b9u) * (0.90f - split);
        t[k].start = -0.3f + 1.1f * unit(k * 0x5384540fu + 0xdaa66d2bu);
        t[k].length = 0.25f + 0.45f * unit(k * 0x1715609du + 0x8ff34781u);
        t[k].strength = 0.45f + 0.55f * unit(k * 0xcc623af3u + 0x3c6ef372u);
    }
    return t;
}

// Truncation to an unsigned value that stops at 0 and at the type's maximum.
std::uint32_t trunc_sat(float v) {
    // Written as a negated test so that NaN also gives 0.
    if (!(v > 0.0f)) return 0;
    // As a float this constant is 2^32, so what gets past the test fits the cast.
    if (v >= 4294967295.0f) return 0xffffffffu;
    return static_cast<std::uint32_t>(v);
}

std::uint8_t byte_of(float unit_value) {
    return static_cast<std::uint8_t>(std::clamp(unit_value * 255.0f + 0.5f, 0.0f, 255.0f));
}

// Here w and h are pixels, s is the scale in pixels for logo and texts, o the top of that centred
// block, and split the fraction of the width where the waterfall begins. 1600 x 400 gives s 400, o
// 0, split 0.5; 1200 x 630 gives s 300, o 165, split 0.6.
struct Geometry {
    float w, h, s, o, split;
};

void background_and_waterfall(Picture& p, const Geometry& g, const std::array<Trace, TRACES>& tr) {
    const dsp::Lut table = dsp::Palette(dsp::Palette::Soft).lut();
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const float yf = static_cast<float>(y) / g.h;
        // The sixth power keeps the middle flat and darkens near the edges: 1.0 at half height,
        // about 0.99 at a quarter, 0.4 at the top row.
        const float vignette = 1.0f - 0.6f * std::pow(2.0f * std::fabs(yf - 0.5f), 6.0f);
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const float xf = static_cast<float>(x) / g.w;
            const float gr = std::min(1.0f, 0.9f * xf + 0.2f * yf);
            const float bg[3] = {(6 + 15 * gr) / 255.0f, (11 + 4 * gr) / 255.0f, (26 + 42 * gr) / 255.0f};
            const float weight = std::clamp((xf - g.split) / 0.16f, 0.0f, 1.0f) * vignette;
            float out[3] = {bg[0], bg[1], bg[2]};
            if (weight > 0.0f) {
                // The integer divisions give each 3 x 3 block of pixels one shared noise value,
                // which makes the grain.
                const float n = unit((x / 3) * 0x360e51b7u + (y / 3) * 0x14e37411u);
                float level = 0.12f + 0.22f * n;
                for (const Trace& t : tr) {
                    if (yf < t.start || yf > t.start + t.length) continue;
                    // A streak is cut into steps of 0.03 of the height, 12 rows in a 400-row
                    // picture, and each step is shifted sideways by up to 0.004 of the width.
                    // Adding pk, taken from the trace's position, keeps different traces from
                    // wobbling in unison.
                    const std::uint32_t q = trunc_sat((yf - t.start) / 0.03f);
                    const std::uint32_t pk = trunc_sat(t.x * 1000.0f);
                    const float centre = t.x + (unit((q + pk) * 0x9e3779b9u) - 0.5f) * 0.008f;
                    const float d = std::fabs(xf - centre);
                    if (d < 0.006f)
                        level = std::max(level, std::sqrt(1.0f - d / 0.006f) * t.strength * (0.8f + 0.2f * n));
                }
                const dsp::Rgb c = table[static_cast<std::size_t>(std::clamp(level, 0.0f, 1.0f) * 255.0f)];
                const float tc[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
                const float m = std::min(1.0f, 0.9f * weight);
                for (int k = 0; k < 3; ++k) out[k] = bg[k] + m * (tc[k] - bg[k]);
            }
            std::uint8_t* px = p.at(x, y);
            for (int k = 0; k < 3; ++k) px[k] = byte_of(out[k]);
            px[3] = 255;
        }
    }
}

// Each column's height is a little noise plus the strongest trace's bell curve there. The stroke
// spans from the previous column's height to this one, since single dots would leave gaps on steep
// flanks.
void spectrum_line(Picture& p, const Geometry& g, const std::array<Trace, TRACES>& tr) {
    constexpr float LINE[3] = {0x3b / 255.0f, 0xd1 / 255.0f, 0xff / 255.0f};
    const float baseline = g.o + 0.86f * g.s;
    float prev = baseline;
    for (std::uint32_t x = trunc_sat((g.split + 0.02f) * g.w); x < p.width; ++x) {
        const float xf = static_cast<float>(x) / g.w;
        float peak = 0.0f;
        for (const Trace& t : tr) {
            const float e = (xf - t.x) / 0.006f;
            peak = std::max(peak, std::exp(-(e * e)) * t.strength);
        }
        const float ny = unit(x * 0x28b7bd67u);
        const float y = baseline - (0.012f * g.s * ny + 0.16f * g.s * peak);
        const float fade = std::clamp((xf - g.split - 0.02f) / 0.12f, 0.0f, 1.0f);
        const float lo = std::min(y, prev), hi = std::max(y, prev);
        const auto r0 = static_cast<std::int64_t>(lo) - 2, r1 = static_cast<std::int64_t>(hi) + 2;
        // Rows are signed so that a stroke reaching above the picture is clipped at 0 and does not
        // wrap.
        for (std::int64_t r = std::max<std::int64_t>(r0, 0); r <= r1 && r < p.height; ++r) {
            const float rf = static_cast<float>(r);
            const float dist = rf < lo ? lo - rf : (rf > hi ? rf - hi : 0.0f);
            const float coverage = std::clamp(std::max(0.0f, 1.0f - dist / 2.5f) * fade, 0.0f, 1.0f);
            blend_pixel(p.at(x, static_cast<std::uint32_t>(r)), coverage, LINE);
        }
        prev = y;
    }
}

void texts(Picture& p, const Geometry& g, std::uint32_t logo_x, std::uint32_t logo_side) {
    const std::optional<Font> windows_title = load_font(TITLE_FONTS);
    // title and lines may refer into the two optionals, so these must live until the last
    // draw_text. Without a font for the lines the title's Windows font serves, and the built-in
    // regular face comes last.
    const Font& title = windows_title ? *windows_title : builtin_bold();
    const std::optional<Font> windows_lines = load_font(LINE_FONTS);
    const Font& lines = windows_lines ? *windows_lines : (windows_title ? *windows_title : builtin_regular());

    const float tx = static_cast<float>(logo_x + logo_side) + 0.1f * g.s;
    // The drawn width sets the bar below to 35% of the title. If nothing was drawn, w is 0, the
    // bar has no columns and the division by w is not reached.
    const float w = draw_text(p, title, "KYB-WOM", tx, g.o + 0.52f * g.s, 0.3f * g.s, {1.0f, 1.0f, 1.0f});

    const auto bar_top = static_cast<std::int64_t>(g.o + 0.58f * g.s);
    const auto bar_rows = static_cast<std::int64_t>(std::max(0.012f * g.s, 2.0f));
    const auto bar_x0 = static_cast<std::int64_t>(tx), bar_x1 = static_cast<std::int64_t>(tx + 0.35f * w);
    for (std::int64_t x = std::max<std::int64_t>(bar_x0, 0); x < bar_x1 && x < p.width; ++x) {
        // The first column is tx cut to a whole pixel, so it can lie left of tx; the clamp keeps t
        // from going negative there.
        const float t = std::clamp((static_cast<float>(x) - tx) / (0.35f * w), 0.0f, 1.0f);
        const auto red = static_cast<std::uint8_t>(std::lround(59.0f + 96.0f * t));
        const auto green = static_cast<std::uint8_t>(std::lround(209.0f - 86.0f * t));
        for (std::int64_t y = std::max<std::int64_t>(bar_top, 0); y < bar_top + bar_rows && y < p.height; ++y) {
            std::uint8_t* px = p.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            px[0] = red;
            px[1] = green;
            px[2] = 255;
            px[3] = 255;
        }
    }

    draw_text(p, lines, "Stazione digitale FT8 · FT4", tx, g.o + 0.71f * g.s, 0.085f * g.s,
              {0x9f / 255.0f, 0xe8 / 255.0f, 0xff / 255.0f});
    draw_text(p, lines, "waterfall integrato · CAT Hamlib · JTAlert · Cloudlog", tx, g.o + 0.8f * g.s, 0.058f * g.s,
              {0x82 / 255.0f, 0x90 / 255.0f, 0xb2 / 255.0f});
}

}  // namespace

Picture render_banner(std::uint32_t width, std::uint32_t height) {
    Picture p = Picture::blank(width, height);
    // Past this point the sizes are divisors.
    if (width == 0 || height == 0) return p;
    Geometry g;
    g.w = static_cast<float>(width);
    g.h = static_cast<float>(height);
    // Capping s at a quarter of the width keeps logo and texts from outgrowing the left part of a
    // tall picture.
    g.s = std::min(g.h, 0.25f * g.w);
    g.o = (g.h - g.s) / 2.0f;
    g.split = g.w / g.h < 3.0f ? 0.6f : 0.5f;
    const std::array<Trace, TRACES> tr = traces(g.split);

    background_and_waterfall(p, g, tr);
    spectrum_line(p, g, tr);

    const auto side = static_cast<std::uint32_t>(0.62f * g.s);
    const auto logo_x = static_cast<std::uint32_t>(0.16f * g.s);
    const std::int64_t logo_y = (static_cast<std::int64_t>(height) - side) / 2;
    place_over(p, render_logo(side), logo_x, logo_y);

    texts(p, g, logo_x, side);
    return p;
}

Picture installer_side(std::uint32_t width, std::uint32_t height) {
    const Picture banner = render_banner(2 * height, height);
    Picture p = Picture::blank(width, height);
    // The test avoids unsigned wrap when width exceeds 2 * height; the columns past the banner
    // then stay transparent. For 164 x 314 the banner is 628 wide and the copy starts at column
    // 464.
    const std::uint32_t from = 2 * height > width ? 2 * height - width : 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        // The shade s falls from 1 at the top to 0 at 62.5% of the height, leaving the rows below
        // unchanged. At the top a channel of 200 becomes 200 * 0.3 + 7 = 67.
        const float s = 1.0f - std::min(1.6f * static_cast<float>(y) / static_cast<float>(height), 1.0f);
        for (std::uint32_t x = 0; x < width && from + x < banner.width; ++x) {
            const std::uint8_t* src = banner.at(from + x, y);
            std::uint8_t* d = p.at(x, y);
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<std::uint8_t>(std::clamp(src[k] * (1.0f - 0.7f * s) + 7.0f * s, 0.0f, 255.0f));
            d[3] = src[3];
        }
    }
    const auto side = static_cast<std::uint32_t>(0.7f * static_cast<float>(width));
    place_over(p, render_logo(side), (width - side) / 2, static_cast<std::int64_t>(0.12f * static_cast<float>(height)));
    return p;
}

Picture installer_small(std::uint32_t n) {
    Picture p = Picture::blank(n, n);
    // Filling all four channels gives opaque white, which the logo's soft edge needs because the
    // BMP encoder drops alpha.
    std::fill(p.rgba.begin(), p.rgba.end(), 255);
    place_over(p, render_logo(n), 0, 0);
    return p;
}

}  // namespace kyb_wom::art
