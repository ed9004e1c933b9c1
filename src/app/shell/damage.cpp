#include "app/shell/damage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kyb_wom::app::shell {

namespace {

constexpr std::uint64_t MUL = 0x9E3779B97F4A7C15ull;
// Each area is a drawing pass of its own: beyond a few, joining them costs less.
constexpr std::size_t MAX_AREAS = 4;
constexpr float JOIN_SLACK_PX = 64.0f * 64.0f;
// Below this an area is drawn in one piece: cutting it costs passes, its pixels cost little.
constexpr float MIN_CUT_AREA_PX = 128.0f * 128.0f;
// An opaque rectangle is worth cutting around when it hides at least this many pixels of earlier layers.
constexpr float MIN_HIDDEN_PX = 64.0f * 64.0f;
// Cuts within what is left around a rectangle: the area, then once more in each of its remainders.
constexpr int MAX_CUT_DEPTH = 2;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + MUL + (h << 6) + (h >> 2);
    return h * MUL ^ (h >> 29);
}

// Four independent lanes, so that the multiplications of one step do not wait on each other: the frame's
// vertices are hashed every frame. `bias` is taken from every 8-byte word (from its first bytes in the tail):
// indices hash relative to their first vertex without a copy, as no 16- or 32-bit field of a word is below
// its share of the bias.
std::uint64_t hash_bytes(std::uint64_t h, const void* data, std::size_t size, std::uint64_t bias = 0) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t lane[4] = {h, h ^ 0x243F6A8885A308D3ull, h ^ 0x13198A2E03707344ull, h ^ 0xA4093822299F31D0ull};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ (w - bias)) * MUL;
            lane[k] ^= lane[k] >> 31;
        }
    }
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        lane[0] = (lane[0] ^ (w - bias)) * MUL;
        lane[0] ^= lane[0] >> 31;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, size - i);
    const std::uint64_t tail_bias = size > i ? bias & (~0ull >> (64 - 8 * (size - i))) : 0;
    return mix(mix(mix(mix(lane[0], lane[1]), lane[2]), lane[3]), (tail - tail_bias) ^ size);
}

// The smallest and largest index of a command.
std::pair<unsigned, unsigned> index_range(const ImDrawIdx* idx, unsigned count) {
    unsigned lo = ~0u, hi = 0;
    for (unsigned i = 0; i < count; ++i) {
        lo = std::min<unsigned>(lo, idx[i]);
        hi = std::max<unsigned>(hi, idx[i]);
    }
    return {lo, hi};
}

Rect vertex_bounds(const ImDrawVert* vtx, unsigned count) {
    Rect box{vtx[0].pos.x, vtx[0].pos.y, vtx[0].pos.x, vtx[0].pos.y};
    for (unsigned v = 1; v < count; ++v) {
        const ImVec2 p = vtx[v].pos;
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    return box;
}

std::uint64_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

Rect scaled(const Rect& r, const ImDrawData& data) {
    const ImVec2 o = data.DisplayPos, s = data.FramebufferScale;
    return Rect{(r.x0 - o.x) * s.x, (r.y0 - o.y) * s.y, (r.x1 - o.x) * s.x, (r.y1 - o.y) * s.y};
}

Rect intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PicturePart part_of(const ImDrawList& list, const ImDrawCmd& cmd, const TextureVersion& version) {
    const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
    const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
    const auto [lo, hi] = index_range(idx, cmd.ElemCount);
    std::uint64_t h = mix(0, reinterpret_cast<std::uintptr_t>(cmd.TextureId));
    h = mix(h, version ? version(cmd.TextureId) : 0);
    h = mix(h, bits_of(cmd.ClipRect.x) | bits_of(cmd.ClipRect.y) << 32);
    h = mix(h, bits_of(cmd.ClipRect.z) | bits_of(cmd.ClipRect.w) << 32);
    h = mix(h, cmd.ElemCount);
    const Rect clip{cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
    if (cmd.ElemCount == 0 || lo > hi) return PicturePart{h, Rect{}};
    // Indices relative to the command's first vertex: the same drawing later in the list is the same part.
    constexpr std::uint64_t EACH_INDEX = ~0ull / ((1ull << (8 * sizeof(ImDrawIdx))) - 1);  // 0x0001000100010001
    h = hash_bytes(h, idx, sizeof(ImDrawIdx) * cmd.ElemCount, lo * EACH_INDEX);
    h = hash_bytes(h, vtx + lo, sizeof(ImDrawVert) * (hi - lo + 1));
    Rect box = vertex_bounds(vtx + lo, hi - lo + 1);
    // Anti-aliased edges reach half a pixel beyond the vertices; whole pixels around them are safe.
    box = Rect{std::floor(box.x0) - 1, std::floor(box.y0) - 1, std::ceil(box.x1) + 1, std::ceil(box.y1) + 1};
    return PicturePart{h, intersect(box, clip)};
}

// The whole pixels a rectangle (ImGui coordinates) fills in the framebuffer.
Rect inner_pixels(const Rect& r, const ImDrawData& data) {
    const Rect f = scaled(r, data);
    return Rect{std::ceil(f.x0), std::ceil(f.y0), std::floor(f.x1), std::floor(f.y1)};
}

// Pixels that a command's clip rectangle surely lets through. The renderer's scissor truncates its corner and
// its size apart, so along an axis with a fractional edge one pixel more is given up on each side.
Rect surely_unclipped(const ImVec4& clip, const ImDrawData& data) {
    const Rect f = scaled(Rect{clip.x, clip.y, clip.z, clip.w}, data);
    Rect r{std::ceil(f.x0), std::ceil(f.y0), std::floor(f.x1), std::floor(f.y1)};
    if (r.x0 != f.x0 || r.x1 != f.x1) r = Rect{r.x0 + 1, r.y0, r.x1 - 1, r.y1};
    if (r.y0 != f.y0 || r.y1 != f.y1) r = Rect{r.x0, r.y0 + 1, r.x1, r.y1 - 1};
    return r;
}

// Two triangles (a, b, c) and (a, c, d) that make up an axis-aligned rectangle, as ImGui writes rectangles and
// four-cornered fans: its bounds, or nothing.
std::optional<Rect> rectangle_of(ImVec2 a, ImVec2 b, ImVec2 c, ImVec2 d) {
    if (a.x == c.x || a.y == c.y) return std::nullopt;
    const bool corners = (b.x == a.x && b.y == c.y && d.x == c.x && d.y == a.y) ||
                         (b.x == c.x && b.y == a.y && d.x == a.x && d.y == c.y);
    if (!corners) return std::nullopt;
    return Rect{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

bool solid_white(const ImDrawVert& v, const Opacity& opacity) {
    return v.uv.x == opacity.white_uv.x && v.uv.y == opacity.white_uv.y &&
           ((v.col >> IM_COL32_A_SHIFT) & 0xFFu) == 0xFFu;
}

bool before(int list, int cmd, const PassStart& start) {
    return list < start.list || (list == start.list && cmd < start.cmd);
}

}  // namespace

Rect unite(const Rect& a, const Rect& b) {
    return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

namespace {

Picture empty_picture(const ImDrawData& data, const std::array<float, 4>& clear_color) {
    Picture pic;
    const ImVec2 fb(data.DisplaySize.x * data.FramebufferScale.x, data.DisplaySize.y * data.FramebufferScale.y);
    pic.screen = Rect{0, 0, fb.x, fb.y};
    std::uint64_t w = mix(bits_of(fb.x), bits_of(fb.y));
    w = mix(w, bits_of(data.FramebufferScale.x) | bits_of(data.FramebufferScale.y) << 32);
    w = mix(w, bits_of(data.DisplayPos.x) | bits_of(data.DisplayPos.y) << 32);
    for (float c : clear_color) w = mix(w, bits_of(c));
    pic.whole = w;
    return pic;
}

void add_parts(const ImDrawList& list, const ImDrawData& data, const TextureVersion& version, Picture& pic) {
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback != nullptr) {
            pic.parts.push_back(PicturePart{mix(MUL, reinterpret_cast<std::uintptr_t>(cmd.UserCallback)), pic.screen});
            continue;
        }
        PicturePart part = part_of(list, cmd, version);
        part.bounds = intersect(scaled(part.bounds, data), pic.screen);
        pic.parts.push_back(part);
    }
}

template <typename T>
bool same_bytes(const ImVector<T>& now, const std::vector<T>& kept) {
    return static_cast<std::size_t>(now.Size) == kept.size() &&
           (kept.empty() || std::memcmp(now.Data, kept.data(), kept.size() * sizeof(T)) == 0);
}

template <typename T>
void keep(const ImVector<T>& now, std::vector<T>& kept) {
    kept.assign(now.Data, now.Data + now.Size);
}

}  // namespace

Picture picture_of(const ImDrawData& data, const std::array<float, 4>& clear_color, const TextureVersion& version) {
    Picture pic = empty_picture(data, clear_color);
    for (int n = 0; n < data.CmdListsCount; ++n) add_parts(*data.CmdLists[n], data, version, pic);
    return pic;
}

Picture PictureMemo::picture_of(const ImDrawData& data, const std::array<float, 4>& clear_color,
                                const TextureVersion& version) {
    Picture pic = empty_picture(data, clear_color);
    if (pic.whole != whole_) lists_.clear();  // bounds depend on the target
    whole_ = pic.whole;
    lists_.resize(static_cast<std::size_t>(std::max(data.CmdListsCount, 0)));
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        List& kept = lists_[static_cast<std::size_t>(n)];
        versions_.clear();
        for (const ImDrawCmd& cmd : list.CmdBuffer) versions_.push_back(version ? version(cmd.TextureId) : 0);
        if (!kept.valid || versions_ != kept.versions || !same_bytes(list.CmdBuffer, kept.cmd) ||
            !same_bytes(list.IdxBuffer, kept.idx) || !same_bytes(list.VtxBuffer, kept.vtx)) {
            const std::size_t first = pic.parts.size();
            add_parts(list, data, version, pic);
            kept.parts.assign(pic.parts.begin() + static_cast<std::ptrdiff_t>(first), pic.parts.end());
            keep(list.CmdBuffer, kept.cmd);
            keep(list.IdxBuffer, kept.idx);
            keep(list.VtxBuffer, kept.vtx);
            kept.versions.swap(versions_);
            kept.valid = true;
        } else {
            pic.parts.insert(pic.parts.end(), kept.parts.begin(), kept.parts.end());
        }
    }
    return pic;
}

std::vector<Rect> changed_areas(const Picture& before, const Picture& now) {
    if (before.whole != now.whole) return {now.screen};
    const auto same = [](const PicturePart& a, const PicturePart& b) { return a.fingerprint == b.fingerprint; };
    if (std::equal(before.parts.begin(), before.parts.end(), now.parts.begin(), now.parts.end(), same)) return {};

    // Parts present in both frames, as many times in each, need no drawing; the others do.
    const auto by_print = [](const PicturePart& a, const PicturePart& b) { return a.fingerprint < b.fingerprint; };
    std::vector<PicturePart> a = before.parts, b = now.parts;
    std::sort(a.begin(), a.end(), by_print);
    std::sort(b.begin(), b.end(), by_print);
    std::vector<Rect> areas;
    const auto add = [&](const PicturePart& p) {
        const Rect r = intersect(p.bounds, now.screen);
        if (!r.empty()) areas.push_back(r);
    };
    std::size_t i = 0, j = 0;
    std::vector<std::uint64_t> kept;  // sorted, as the merge below meets them
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].fingerprint < b[j].fingerprint)) {
            add(a[i++]);
        } else if (i == a.size() || b[j].fingerprint < a[i].fingerprint) {
            add(b[j++]);
        } else {
            kept.push_back(a[i].fingerprint);
            ++i;
            ++j;
        }
    }
    // The parts drawn in both frames must still be drawn in the same order, or overlaps come out otherwise.
    const auto kept_in = [&](const Picture& p) {
        std::vector<std::uint64_t> order;
        for (const auto& part : p.parts)
            if (std::binary_search(kept.begin(), kept.end(), part.fingerprint)) order.push_back(part.fingerprint);
        return order;
    };
    if (kept_in(before) != kept_in(now)) return {now.screen};
    return merged(std::move(areas));
}

std::vector<Rect> merged(std::vector<Rect> areas) {
    // Two areas become one where that adds little to draw: no more than a tile of pixels, what a pass of its
    // own costs about; a few areas stay apart, so that a thin bar at the top and one at the bottom do not make
    // the whole window between them drawn again, nor a bar beside a large card the strip between them.
    const auto added = [](const Rect& a, const Rect& b) { return unite(a, b).area() - a.area() - b.area(); };
    const auto join = [&](std::size_t i, std::size_t j) {
        areas[i] = unite(areas[i], areas[j]);
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
    };
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < areas.size() && !again; ++i)
            for (std::size_t j = i + 1; j < areas.size() && !again; ++j)
                if (added(areas[i], areas[j]) <= JOIN_SLACK_PX) {
                    join(i, j);
                    again = true;
                }
    }
    // Beyond a few passes, the two areas whose joining adds the least go together first.
    while (areas.size() > MAX_AREAS) {
        std::size_t bi = 0, bj = 1;
        for (std::size_t i = 0; i < areas.size(); ++i)
            for (std::size_t j = i + 1; j < areas.size(); ++j)
                if (added(areas[i], areas[j]) < added(areas[bi], areas[bj])) {
                    bi = i;
                    bj = j;
                }
        join(bi, bj);
    }
    return areas;
}

AreaPasses::AreaPasses(const ImDrawData& data, const Picture* picture) : data_(data) {
    if (picture == nullptr) return;
    std::size_t commands = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) commands += static_cast<std::size_t>(data.CmdLists[n]->CmdBuffer.Size);
    if (picture->parts.size() == commands) parts_ = &picture->parts;
}

AreaPasses::~AreaPasses() {
    for (ImDrawList* list : lists_) IM_DELETE(list);
}

ImDrawData& AreaPasses::narrowed(const Rect& area) { return narrowed(std::span<const Rect>(&area, 1)); }

ImDrawData& AreaPasses::narrowed(std::span<const Rect> areas) {
    std::vector<Piece> whole;
    whole.reserve(areas.size());
    for (const Rect& r : areas) whole.push_back(Piece{r, PassStart{}, false});
    return narrowed(std::span<const Piece>(whole));
}

ImDrawData& AreaPasses::narrowed(std::span<const Piece> pieces) {
    used_.clear();
    next_list_ = 0;
    ImDrawList* dst = nullptr;
    for (const Piece& piece : pieces) narrow_into(piece, dst);
    if (dst != nullptr && dst->CmdBuffer.Size > 0) used_.push_back(dst);
    out_ = ImDrawData();
    out_.Valid = true;
    out_.CmdLists = used_.data();
    out_.CmdListsCount = static_cast<int>(used_.size());
    for (const ImDrawList* list : used_) {
        out_.TotalVtxCount += list->VtxBuffer.Size;
        out_.TotalIdxCount += list->IdxBuffer.Size;
    }
    out_.DisplayPos = data_.DisplayPos;
    out_.DisplaySize = data_.DisplaySize;
    out_.FramebufferScale = data_.FramebufferScale;
    return out_;
}

ImDrawList& AreaPasses::fresh_list() {
    if (next_list_ == lists_.size()) lists_.push_back(IM_NEW(ImDrawList)(ImGui::GetDrawListSharedData()));
    ImDrawList& list = *lists_[next_list_++];
    list.CmdBuffer.resize(0);
    list.VtxBuffer.resize(0);
    list.IdxBuffer.resize(0);
    return list;
}

std::vector<Piece> AreaPasses::pieces(std::span<const Rect> areas, const Opacity& opacity) const {
    std::vector<Piece> out;
    for (const Rect& area : areas) cut(area, covers_in(area, opacity), 0, out);
    return out;
}

std::vector<AreaPasses::Cover> AreaPasses::covers_in(const Rect& area, const Opacity& opacity) const {
    std::vector<Cover> covers;
    std::size_t part = 0;
    for (int n = 0; n < data_.CmdListsCount; ++n) {
        const ImDrawList& list = *data_.CmdLists[n];
        bool unblended = false;
        for (int c = 0; c < list.CmdBuffer.Size; ++c, ++part) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            if (cmd.UserCallback != nullptr) {
                unblended = opacity.unblended != nullptr && cmd.UserCallback == opacity.unblended;
                continue;
            }
            if (parts_ != nullptr && intersect((*parts_)[part].bounds, area).empty()) continue;
            const bool solid = opacity.font_texture != nullptr && cmd.TextureId == opacity.font_texture;
            if (!unblended && !solid) continue;
            const Rect unclipped = surely_unclipped(cmd.ClipRect, data_);
            const Rect clip = intersect(unclipped, area);
            if (clip.area() < MIN_HIDDEN_PX && clip != area) continue;
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            for (unsigned t = 0; t + 6 <= cmd.ElemCount; t += 3) {
                if (idx[t + 3] != idx[t] || idx[t + 4] != idx[t + 2]) continue;
                const ImDrawVert &a = vtx[idx[t]], &b = vtx[idx[t + 1]], &m = vtx[idx[t + 2]], &d = vtx[idx[t + 5]];
                if (!unblended && !(solid_white(a, opacity) && solid_white(b, opacity) && solid_white(m, opacity) &&
                                    solid_white(d, opacity)))
                    continue;
                const std::optional<Rect> rect = rectangle_of(a.pos, b.pos, m.pos, d.pos);
                if (!rect) continue;
                const Rect filled = intersect(inner_pixels(*rect, data_), unclipped);
                const Rect under = intersect(filled, area);
                if (under.area() >= MIN_HIDDEN_PX || under == area) covers.push_back(Cover{filled, PassStart{n, c, t}});
            }
        }
    }
    return covers;
}

// Pixels of earlier layers within `area` that a rectangle drawn from `start` on hides, as far as the commands'
// bounds tell; without bounds, the area once when anything comes before.
float AreaPasses::hidden_under(const PassStart& start, const Rect& area) const {
    if (parts_ == nullptr) return start == PassStart{} ? 0.0f : area.area();
    float hidden = 0.0f;
    std::size_t part = 0;
    for (int n = 0; n <= start.list && n < data_.CmdListsCount; ++n) {
        const ImDrawList& list = *data_.CmdLists[n];
        for (int c = 0; c < list.CmdBuffer.Size; ++c, ++part) {
            const bool earlier = before(n, c, start) || (n == start.list && c == start.cmd && start.elem > 0);
            if (!earlier) break;
            if (list.CmdBuffer[c].UserCallback == nullptr) hidden += intersect((*parts_)[part].bounds, area).area();
        }
    }
    return hidden;
}

void AreaPasses::cut(const Rect& area, const std::vector<Cover>& covers, int depth, std::vector<Piece>& out) const {
    const Cover* best = nullptr;
    float best_hidden = MIN_HIDDEN_PX;
    if (depth < MAX_CUT_DEPTH && area.area() >= MIN_CUT_AREA_PX) {
        for (const Cover& cover : covers) {
            const Rect under = intersect(cover.area, area);
            if (under.area() < MIN_HIDDEN_PX) continue;
            const float hidden = hidden_under(cover.start, under);
            if (hidden >= best_hidden) {
                best = &cover;
                best_hidden = hidden;
            }
        }
    }
    if (best == nullptr) {
        // Uncut, the area still needs no clearing under a rectangle that fills it all, the last one drawn.
        for (auto cover = covers.rbegin(); cover != covers.rend(); ++cover)
            if (intersect(cover->area, area) == area) {
                out.push_back(Piece{area, cover->start, true});
                return;
            }
        out.push_back(Piece{area, PassStart{}, false});
        return;
    }
    const Rect in = intersect(best->area, area);
    out.push_back(Piece{in, best->start, true});
    for (const Rect& rest : {Rect{area.x0, area.y0, area.x1, in.y0}, Rect{area.x0, in.y1, area.x1, area.y1},
                             Rect{area.x0, in.y0, in.x0, in.y1}, Rect{in.x1, in.y0, area.x1, in.y1}})
        if (!rest.empty()) cut(rest, covers, depth + 1, out);
}

namespace {

// Vertices one list can address with ImGui's index type.
constexpr std::size_t MAX_LIST_VERTICES = sizeof(ImDrawIdx) == 2 ? std::size_t{1} << 16 : ~std::size_t{0};

bool same_clip(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// A command after the last one of the same texture and clip rectangle, its indices right after the last's,
// joins it: one draw call draws both in the same order.
void add_command(ImDrawList& list, const ImDrawCmd& cmd) {
    if (!list.CmdBuffer.empty()) {
        ImDrawCmd& last = list.CmdBuffer.back();
        if (last.UserCallback == nullptr && cmd.UserCallback == nullptr && last.TextureId == cmd.TextureId &&
            last.VtxOffset == cmd.VtxOffset && same_clip(last.ClipRect, cmd.ClipRect) &&
            last.IdxOffset + last.ElemCount == cmd.IdxOffset) {
            last.ElemCount += cmd.ElemCount;
            return;
        }
    }
    list.CmdBuffer.push_back(cmd);
}

}  // namespace

// Into one list for the whole pass, a second only past what its indices can address: a software renderer
// finishes drawing what it was given before each further list's vertices can replace those in its buffer.
void AreaPasses::narrow_into(const Piece& piece, ImDrawList*& dst) {
    const Rect& area = piece.area;
    const PassStart& start = piece.start;
    const ImVec2 o = data_.DisplayPos, s = data_.FramebufferScale;
    const Rect in{area.x0 / s.x + o.x, area.y0 / s.y + o.y, area.x1 / s.x + o.x, area.y1 / s.y + o.y};
    std::size_t first_part = 0;  // of the list's first command
    for (int n = 0; n < data_.CmdListsCount; ++n) {
        const ImDrawList& src = *data_.CmdLists[n];
        const std::size_t part0 = first_part;
        first_part += static_cast<std::size_t>(src.CmdBuffer.Size);
        // Callbacks stay wherever they are: they set the renderer's state and draw nothing.
        const auto misses = [&](int c) {
            if (src.CmdBuffer[c].UserCallback != nullptr) return false;
            if (before(n, c, start)) return true;
            if (parts_ == nullptr) return false;
            return intersect((*parts_)[part0 + static_cast<std::size_t>(c)].bounds, area).empty();
        };
        bool reached = false;
        for (int c = 0; c < src.CmdBuffer.Size && !reached; ++c) reached = !misses(c);
        if (!reached) continue;
        if (dst == nullptr) dst = &fresh_list();
        remap_.assign(static_cast<std::size_t>(src.VtxBuffer.Size), -1);
        for (int c = 0; c < src.CmdBuffer.Size; ++c) {
            if (misses(c)) continue;
            const ImDrawCmd& cmd = src.CmdBuffer[c];
            ImDrawCmd out = cmd;
            out.ClipRect = ImVec4(std::max(cmd.ClipRect.x, in.x0), std::max(cmd.ClipRect.y, in.y0),
                                  std::min(cmd.ClipRect.z, in.x1), std::min(cmd.ClipRect.w, in.y1));
            out.VtxOffset = 0;
            out.IdxOffset = static_cast<unsigned>(dst->IdxBuffer.Size);
            out.ElemCount = 0;
            if (cmd.UserCallback != nullptr) {
                dst->CmdBuffer.push_back(out);
                continue;
            }
            if (out.ClipRect.z <= out.ClipRect.x || out.ClipRect.w <= out.ClipRect.y) continue;
            const ImDrawIdx* idx = src.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = src.VtxBuffer.Data + cmd.VtxOffset;
            const unsigned first = n == start.list && c == start.cmd ? start.elem : 0;
            for (unsigned t = first; t + 2 < cmd.ElemCount; t += 3) {
                const ImVec2 a = vtx[idx[t]].pos, b = vtx[idx[t + 1]].pos, m = vtx[idx[t + 2]].pos;
                if (std::max({a.x, b.x, m.x}) < out.ClipRect.x - 1 || std::min({a.x, b.x, m.x}) > out.ClipRect.z + 1 ||
                    std::max({a.y, b.y, m.y}) < out.ClipRect.y - 1 || std::min({a.y, b.y, m.y}) > out.ClipRect.w + 1)
                    continue;
                if (static_cast<std::size_t>(dst->VtxBuffer.Size) + 3 > MAX_LIST_VERTICES) {
                    if (out.ElemCount > 0) add_command(*dst, out);
                    used_.push_back(dst);
                    dst = &fresh_list();
                    remap_.assign(remap_.size(), -1);
                    out.IdxOffset = 0;
                    out.ElemCount = 0;
                }
                for (unsigned k = 0; k < 3; ++k) {
                    const std::size_t v = cmd.VtxOffset + idx[t + k];
                    if (remap_[v] < 0) {
                        remap_[v] = dst->VtxBuffer.Size;
                        dst->VtxBuffer.push_back(src.VtxBuffer.Data[v]);
                    }
                    dst->IdxBuffer.push_back(static_cast<ImDrawIdx>(remap_[v]));
                }
                out.ElemCount += 3;
            }
            if (out.ElemCount > 0) add_command(*dst, out);
        }
    }
}

std::vector<Rect> copies(const std::vector<Rect>& areas, const Rect& screen) {
    if (areas.size() < 2) return areas;
    Rect box = areas.front();
    for (const Rect& r : areas) box = unite(box, r);
    if (box.area() > 0.25f * screen.area()) return areas;
    return {box};
}

bool overlap(std::span<const Rect> areas) {
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            if (!intersect(areas[i], areas[j]).empty()) return true;
    return false;
}

}  // namespace kyb_wom::app::shell
