// The logo: the round emblem cut out of the embedded picture once, and scaled with a Lanczos-3 filter.

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "art/art.hpp"
#include "art/blend.hpp"
#include "assets/embed.hpp"

namespace kyb_wom::assets {
// Decodes the embedded picture, finds the box around its dark or coloured pixels and cuts a
// soft-edged circle out of it; this master is made once and shared. render_logo scales it to the
// wanted side with two passes of a Lanczos filter, and place_over blends the result onto another
// picture. Colours are straight-alpha at rest and premultiplied just while being filtered.
Bytes logo_jpeg();
}

namespace kyb_wom::art {

namespace {

// A pixel is part of the emblem when its darkest channel is below this.
constexpr int INK_BELOW = 170;

// Asking for 4 channels gives RGBA whatever the source has, with alpha 255 where it has none. The
// pixels are copied before stb's buffer is freed.
std::optional<Picture> decode(std::span<const unsigned char> bytes) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    Picture p;
    p.width = static_cast<std::uint32_t>(w);
    p.height = static_cast<std::uint32_t>(h);
    p.rgba.assign(px, px + std::size_t(w) * h * 4);
    stbi_image_free(px);
    return p;
}

Picture solid(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Picture p = Picture::blank(side, side);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = r;
        p.rgba[i + 1] = g;
        p.rgba[i + 2] = b;
        p.rgba[i + 3] = 255;
    }
    return p;
}

// Both ends are inclusive, so a single ink pixel has min equal to max.
struct InkBox {
    std::uint32_t min_x, max_x, min_y, max_y;
};

std::optional<InkBox> ink_box(const Picture& p) {
    std::optional<InkBox> box;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint8_t* c = p.at(x, y);
            // Taking the darkest channel lets strong colours count as ink: (255, 200, 0) has a
            // minimum of 0 and counts, while a light grey of 230 does not.
            if (std::min({c[0], c[1], c[2]}) >= INK_BELOW) continue;
            if (!box) {
                box = InkBox{x, x, y, y};
                continue;
            }
            box->min_x = std::min(box->min_x, x);
            box->max_x = std::max(box->max_x, x);
            box->min_y = std::min(box->min_y, y);
            box->max_y = std::max(box->max_y, y);
        }
    }
    return box;
}

// The circle around the ink, with a one-pixel soft edge; outside the source everything is transparent.
Picture cut_out(const Picture& src, const InkBox& box) {
    // Pixel i covers i to i + 1, hence the extra half. Ink from column 10 to 109 has its centre at
    // 59.5 + 0.5 = 60.
    const float cx = static_cast<float>(box.min_x + box.max_x) * 0.5f + 0.5f;
    const float cy = static_cast<float>(box.min_y + box.max_y) * 0.5f + 0.5f;
    // The radius is pulled in by 2 pixels so that the cut falls inside the rim of the ink, and is
    // held at 4 or more for tiny boxes. An extent of 10 to 109 gives 99 / 2 - 2 = 47.5, and below
    // it a side of 95 + 2 = 97, which leaves a pixel of margin all round.
    const float r =
        std::max(static_cast<float>(std::max(box.max_x - box.min_x, box.max_y - box.min_y)) * 0.5f - 2.0f, 4.0f);
    const auto side = static_cast<std::uint32_t>(std::ceil(2.0f * r)) + 2;
    const float x0 = cx - static_cast<float>(side) * 0.5f;
    const float y0 = cy - static_cast<float>(side) * 0.5f;
    Picture out = Picture::blank(side, side);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const float sx = static_cast<float>(x) + x0;
            const float sy = static_cast<float>(y) + y0;
            const float px = std::round(sx);
            const float py = std::round(sy);
            if (px < 0 || py < 0 || px >= static_cast<float>(src.width) || py >= static_cast<float>(src.height))
                continue;
            const std::uint8_t* s = src.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
            // The distance is measured from the pixel's centre. Alpha is full up to half a pixel
            // inside the radius and zero from half a pixel outside it.
            const float d = std::hypot(sx + 0.5f - cx, sy + 0.5f - cy);
            std::uint8_t* o = out.at(x, y);
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
            o[3] = static_cast<std::uint8_t>(std::clamp(r - d + 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    return out;
}

}  // namespace

Picture master_from(std::span<const unsigned char> encoded) {
    const std::optional<Picture> decoded = decode(encoded);
    if (!decoded) return solid(8, 7, 18, 46);
    const std::optional<InkBox> box = ink_box(*decoded);
    if (!box || box->max_x <= box->min_x || box->max_y <= box->min_y) return *decoded;
    return cut_out(*decoded, *box);
}

namespace {

float sinc(float x) {
    // The limit at 0, where the division below would give NaN.
    if (x == 0.0f) return 1.0f;
    const float px = std::numbers::pi_v<float> * x;
    return std::sin(px) / px;
}

float lanczos3(float x) { return (x > -3.0f && x < 3.0f) ? sinc(x) * sinc(x / 3.0f) : 0.0f; }

// The source samples that make one output sample, with their weights summing to 1.
struct Taps {
    // Index of the source sample that weights[0] belongs to; the others follow without gaps.
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// When shrinking, the kernel is widened by the ratio so that source samples are not skipped; when
// enlarging, it keeps its radius of 3. From 1024 to 128 the ratio is 8 and the support 24: output
// 10 has its centre at 84 and takes samples 60 to 107.
std::vector<Taps> taps_for(std::uint32_t in, std::uint32_t out) {
    const double ratio = static_cast<double>(in) / out;
    const double widen = std::max(ratio, 1.0);
    const double support = 3.0 * widen;
    std::vector<Taps> all(out);
    for (std::uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * ratio;
        // Near the borders the window is cut to the samples that exist. In the same example output
        // 0 has its centre at 4 and keeps samples 0 to 27.
        const auto lo = static_cast<std::int64_t>(std::max(std::floor(centre - support + 0.5), 0.0));
        const auto hi = static_cast<std::int64_t>(std::min(std::floor(centre + support + 0.5), double(in)));
        Taps& t = all[i];
        t.first = static_cast<std::uint32_t>(lo);
        double sum = 0.0;
        for (std::int64_t s = lo; s < hi; ++s) {
            const float w = lanczos3(static_cast<float>((s + 0.5 - centre) / widen));
            t.weights.push_back(w);
            sum += w;
        }
        // Dividing by the sum keeps flat areas at their brightness, also at the borders where part
        // of the kernel is missing.
        if (sum != 0.0)
            for (float& w : t.weights) w = static_cast<float>(w / sum);
    }
    return all;
}

}  // namespace

Picture Picture::blank(std::uint32_t width, std::uint32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    // Widening to size_t first keeps the product from wrapping in 32 bits. All zeros means
    // transparent black.
    p.rgba.assign(std::size_t(width) * height * 4, 0);
    return p;
}

const Picture& logo_master() {
    static std::once_flag once;
    static Picture master;
    // call_once makes simultaneous first callers wait for one decode; later calls just read the
    // finished picture.
    std::call_once(once, [] { master = master_from(assets::logo_jpeg()); });
    return master;
}

// The result is square whatever the master's proportions, and a side of 0 is raised to 1.
Picture render_logo(std::uint32_t side) {
    side = std::max<std::uint32_t>(side, 1);
    return resize_lanczos3(logo_master(), side, side);
}

// Filters across first, into rows of the new width but the old height, then down. Splitting the
// two directions costs the sum of the tap counts per pixel, not their product.
Picture resize_lanczos3(const Picture& source, std::uint32_t width, std::uint32_t height) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    if (source.width == 0 || source.height == 0) return Picture::blank(width, height);
    const std::uint32_t sw = source.width, sh = source.height;

    // Premultiplied, in floats, so that transparent pixels lend no colour to their neighbours.
    std::vector<float> pre(std::size_t(sw) * sh * 4);
    // Colour is scaled by alpha while alpha itself stays on 0 to 255: a channel of 200 at alpha
    // 128 is stored as about 100.4.
    for (std::size_t i = 0; i < pre.size(); i += 4) {
        const float a = source.rgba[i + 3] / 255.0f;
        pre[i] = source.rgba[i] * a;
        pre[i + 1] = source.rgba[i + 1] * a;
        pre[i + 2] = source.rgba[i + 2] * a;
        pre[i + 3] = source.rgba[i + 3];
    }

    const std::vector<Taps> across = taps_for(sw, width);
    std::vector<float> rows(std::size_t(width) * sh * 4, 0.0f);
    for (std::uint32_t y = 0; y < sh; ++y) {
        const float* in = &pre[std::size_t(y) * sw * 4];
        float* out = &rows[std::size_t(y) * width * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            const Taps& t = across[x];
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = in + (t.first + k) * 4;
                const float w = t.weights[k];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * w;
            }
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = acc[c];
        }
    }

    const std::vector<Taps> down = taps_for(sh, height);
    Picture result = Picture::blank(width, height);
    std::vector<float> acc(std::size_t(width) * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        // One output row is summed from whole source rows, so acc must be cleared before each.
        std::fill(acc.begin(), acc.end(), 0.0f);
        const Taps& t = down[y];
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const float* in = &rows[std::size_t(t.first + k) * width * 4];
            const float w = t.weights[k];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += in[i] * w;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const float* a = &acc[std::size_t(x) * 4];
            std::uint8_t* o = result.at(x, y);
            // The kernel has negative lobes, so sums can go below 0 or above 255 next to hard
            // edges.
            const float alpha = std::clamp(a[3], 0.0f, 255.0f);
            const auto a8 = static_cast<std::uint8_t>(alpha + 0.5f);
            if (a8 == 0) continue;  // stays (0, 0, 0, 0)
            // Undoes the premultiplication with the unrounded alpha: 100.4 * 255 / 128 gives 200
            // again. The skip above keeps alpha at about 0.5 or more here, so the factor stays
            // bounded.
            const float un = 255.0f / alpha;
            for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(std::clamp(a[c] * un, 0.0f, 255.0f) + 0.5f);
            o[3] = a8;
        }
    }
    return result;
}

// Positions are signed and may lie partly or wholly outside the base; pixels that miss it are
// skipped. The top picture's alpha serves as the coverage.
void place_over(Picture& base, const Picture& top, std::int64_t x, std::int64_t y) {
    for (std::uint32_t ty = 0; ty < top.height; ++ty) {
        const std::int64_t by = y + ty;
        if (by < 0 || by >= base.height) continue;
        for (std::uint32_t tx = 0; tx < top.width; ++tx) {
            const std::int64_t bx = x + tx;
            if (bx < 0 || bx >= base.width) continue;
            const std::uint8_t* s = top.at(tx, ty);
            if (s[3] == 0) continue;
            blend_pixel(base.at(static_cast<std::uint32_t>(bx), static_cast<std::uint32_t>(by)), s[3] / 255.0f,
                        {s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f});
        }
    }
}

}  // namespace kyb_wom::art
