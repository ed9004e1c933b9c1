#include "app/ui/fonts.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "assets/assets.hpp"

namespace kyb_wom::app {

namespace {

// Latin-1 and Latin Extended-A, the General Punctuation block and the euro sign (what an operator may type into a
// comment or a name), the arrows, minus, geometric shapes and dingbats of the program's texts (▶ ▼ ■ ● ♪ ☀ ✓ ✖ →).
constexpr ImWchar RANGES[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 (à è é ì ò ù ° · « »)
    0x0100, 0x017F,  // Latin Extended-A
    0x2000, 0x206F,  // General Punctuation: dashes, quotes, bullet, ellipsis, per mille, primes, angle quotes
    0x20AC, 0x20AC,  // euro sign
    0x2190, 0x2193,  // arrows
    0x2212, 0x2212,  // minus sign
    0x25A0, 0x25A1,  // squares
    0x25B2, 0x25BC,  // triangles
    0x25CF, 0x25CF,  // black circle
    0x2600, 0x2600,  // sun
    0x266A, 0x266A,  // eighth note
    0x2713, 0x2718,  // check marks and crosses
    0,
};

// Marks our fonts in the atlas so that a second install (tests share one atlas) adds nothing.
constexpr const char* NAME_PREFIX = "kyb ";

void name_font(ImFontConfig& cfg, const char* family, float size) {
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s%s %.1f", NAME_PREFIX, family, size);
}

ImFont* add_font(ImFontAtlas* atlas, assets::Bytes bytes, const char* family, float size, bool merge) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;  // the bytes are the program's own and live as long as it
    cfg.MergeMode = merge;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    name_font(cfg, family, size);
    // ImGui takes a non-const pointer but does not write through it when it does not own the data.
    void* data = const_cast<unsigned char*>(bytes.data());
    return atlas->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &cfg, RANGES);
}

bool has_prefix(const ImFontConfig& cfg, const char* prefix) {
    return std::strncmp(cfg.Name, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

const ImWchar* glyph_ranges() { return RANGES; }

bool install_fonts(ImFontAtlas* atlas) {
    for (const ImFontConfig& cfg : atlas->ConfigData)
        if (has_prefix(cfg, NAME_PREFIX)) return false;
    const assets::Bytes sans = assets::dejavu_sans();
    const assets::Bytes mono = assets::dejavu_sans_mono();
    // The proportional sizes first: the first font of the atlas is ImGui's fallback default.
    for (float size : PROPORTIONAL_SIZES) add_font(atlas, sans, "Sans", size, false);
    for (float size : MONO_SIZES) {
        add_font(atlas, mono, "Mono", size, false);
        // Symbols the monospace face lacks come from the proportional face.
        add_font(atlas, sans, "Mono", size, true);
    }
    return true;
}

ImFont* font(Family family, float size) {
    if (ImGui::GetCurrentContext() == nullptr) return nullptr;
    const char* tag = family == Family::Mono ? "kyb Mono " : "kyb Sans ";
    // Texts ask for their font many times a frame: first where install_fonts put it in an atlas of our own
    // fonts alone, the atlas's fonts in the order of the size tables.
    const auto& sizes = family == Family::Mono ? MONO_SIZES : PROPORTIONAL_SIZES;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < sizes.size(); ++i)
        if (std::fabs(sizes[i] - size) < std::fabs(sizes[nearest] - size)) nearest = i;
    const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    const std::size_t at = (family == Family::Mono ? PROPORTIONAL_SIZES.size() : 0) + nearest;
    if (at < static_cast<std::size_t>(fonts.Size)) {
        ImFont* candidate = fonts[static_cast<int>(at)];
        const ImFontConfig* cfg = candidate->ConfigData;
        if (cfg != nullptr && !cfg->MergeMode && cfg->SizePixels == sizes[nearest] && has_prefix(*cfg, tag))
            return candidate;
    }
    ImFont* best = nullptr;
    float best_gap = 0.0f;
    for (const ImFontConfig& cfg : ImGui::GetIO().Fonts->ConfigData) {
        if (cfg.MergeMode || !has_prefix(cfg, tag)) continue;
        const float gap = std::fabs(cfg.SizePixels - size);
        if (best == nullptr || gap < best_gap) {
            best = cfg.DstFont;
            best_gap = gap;
        }
    }
    return best;
}

}  // namespace kyb_wom::app
