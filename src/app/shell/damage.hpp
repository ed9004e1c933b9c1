#pragma once
// What changed on screen between two frames, found from ImGui's draw data alone: each draw command becomes a
// fingerprint of its vertices, indices, clip rectangle and texture contents, with the screen rectangle it can
// touch. A frame whose fingerprints equal the last drawn one's needs no drawing; otherwise only the rectangles
// of the commands that appeared or went away need drawing again.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kyb_wom::app::shell {

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
    float area() const { return empty() ? 0.0f : (x1 - x0) * (y1 - y0); }
    bool operator==(const Rect&) const = default;
};

Rect unite(const Rect& a, const Rect& b);

struct PicturePart {
    std::uint64_t fingerprint = 0;
    Rect bounds;  // what the command can touch, in framebuffer pixels
    bool operator==(const PicturePart&) const = default;
};

struct Picture {
    std::uint64_t whole = 0;  // target size, scale, clear colour: any change means the whole picture
    Rect screen;
    std::vector<PicturePart> parts;  // in drawing order
    bool operator==(const Picture&) const = default;
};

// The texture contents' version for an ImGui texture id; a new upload gives a new version.
using TextureVersion = std::function<std::uint64_t(ImTextureID)>;

Picture picture_of(const ImDrawData& data, const std::array<float, 4>& clear_color, const TextureVersion& version);

// picture_of for one frame after another: a draw list whose vertices, indices, commands and texture versions
// are byte for byte those of the last frame gives the parts it gave then, without hashing it again. Most
// lists of most frames are such (a frame's changes are a bar, a clock or a card).
class PictureMemo {
public:
    Picture picture_of(const ImDrawData& data, const std::array<float, 4>& clear_color, const TextureVersion& version);

private:
    struct List {
        bool valid = false;
        std::vector<ImDrawVert> vtx;
        std::vector<ImDrawIdx> idx;
        std::vector<ImDrawCmd> cmd;
        std::vector<std::uint64_t> versions;
        std::vector<PicturePart> parts;
    };
    std::uint64_t whole_ = 0;
    std::vector<List> lists_;  // by the list's place in the draw data
    std::vector<std::uint64_t> versions_;
};

// Nothing when both frames show the same picture; the whole screen when the target or the drawing order
// changed; else the bounds of the parts found in only one of the two frames, joined into a few areas.
std::vector<Rect> changed_areas(const Picture& before, const Picture& now);
std::vector<Rect> merged(std::vector<Rect> areas);
// Whether any two of the areas share a pixel.
bool overlap(std::span<const Rect> areas);
// The rectangles to copy to the window after drawing `areas`: a copy costs about the same for a slice or for a
// band across the window, so the box around them all while it stays within a quarter of the screen.
std::vector<Rect> copies(const std::vector<Rect>& areas, const Rect& screen);

// What makes a rectangle of triangles opaque, so that nothing drawn under it before shows: ImGui's solid shapes
// sample the font texture's white pixel, and at full alpha they replace what lies beneath; commands after the
// `unblended` callback, up to the next callback, are drawn without blending and replace it whatever their alpha.
struct Opacity {
    ImTextureID font_texture = nullptr;
    ImVec2 white_uv{-1.0f, -1.0f};
    ImDrawCallback unblended = nullptr;
};

// Where drawing may begin in a pass: the first triangle (an index into the command's elements) of a command of
// a list; what comes before it in drawing order is left out, callbacks apart, as they draw nothing.
struct PassStart {
    int list = 0;
    int cmd = 0;
    unsigned elem = 0;
    bool operator==(const PassStart&) const = default;
};

// Part of an area, with where its drawing begins. `covered`: an opaque rectangle drawn from `start` on covers
// every pixel of it, so it needs no clearing either.
struct Piece {
    Rect area;
    PassStart start;
    bool covered = false;
    bool operator==(const Piece&) const = default;
};

// The draw data narrowed to one area after another. A software renderer shades every vertex of a draw call
// and sets up every triangle it is given, clipped or not; so each pass gets a copy that holds only the
// triangles reaching its area, with their vertices, in clip rectangles narrowed to it, and in one list with
// as few commands as drawing in the same order allows. Given the picture of the same draw data, commands
// whose bounds miss the area are passed over without looking at their triangles.
class AreaPasses {
public:
    explicit AreaPasses(const ImDrawData& data, const Picture* picture = nullptr);
    AreaPasses(const AreaPasses&) = delete;
    AreaPasses& operator=(const AreaPasses&) = delete;
    ~AreaPasses();

    // The draw data narrowed to `area` (framebuffer pixels); valid until the next call.
    ImDrawData& narrowed(const Rect& area);
    // Narrowed to each of `areas` in turn, for one pass over all of them: a pass has a cost of its own, that of
    // a small area many times over. The areas must not overlap, or what lies in two of them is drawn twice.
    ImDrawData& narrowed(std::span<const Rect> areas);
    // Pieces drawn in one pass, each from its start on; they must not overlap.
    ImDrawData& narrowed(std::span<const Piece> pieces);

    // Each area cut around the largest opaque rectangle drawn over something within it, and what is left around
    // that once more: under such a rectangle only what is drawn from it on shows, and a software renderer pays
    // for every layer of every pixel. Small areas, where a pass costs more than its pixels, are not cut; an
    // area or piece that one such rectangle fills whole is drawn from the last of them on, uncleared.
    std::vector<Piece> pieces(std::span<const Rect> areas, const Opacity& opacity) const;

private:
    struct Cover {
        Rect area;  // whole pixels that its triangles fill, within what its clip rectangle lets through
        PassStart start;
    };
    std::vector<Cover> covers_in(const Rect& area, const Opacity& opacity) const;
    float hidden_under(const PassStart& start, const Rect& area) const;
    void cut(const Rect& area, const std::vector<Cover>& covers, int depth, std::vector<Piece>& out) const;
    void narrow_into(const Piece& piece, ImDrawList*& dst);
    ImDrawList& fresh_list();

    const ImDrawData& data_;
    const std::vector<PicturePart>* parts_ = nullptr;  // one per command of data_, in order; else none
    std::vector<ImDrawList*> lists_;  // kept for the passes of this frame
    std::size_t next_list_ = 0;
    std::vector<ImDrawList*> used_;
    std::vector<int> remap_;
    ImDrawData out_;
};

}  // namespace kyb_wom::app::shell
