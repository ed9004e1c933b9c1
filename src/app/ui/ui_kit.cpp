/*
 * Draws cards, rows, labels and buttons straight through Dear ImGui, with no layout pass of its
 * own. A frame's size is known only once its content has been emitted, so begin_frame sends
 * content to the upper of two draw channels and end_frame paints the background into the lower one
 * before merging them. The stack of open frames and the splitters are shared by the whole file, so
 * frames must close in reverse order of opening. Row hands out positions from both free ends of a
 * band, and the widgets at the end combine frames, rows and labels.
 */
#include "app/ui/ui_kit.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace kyb_wom::app::ui {

namespace {

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

struct OpenFrame {
    FrameStyle style;
    ImVec2 start;
    ImDrawList* dl;
    ImDrawListSplitter* splitter;
    // The window's right content edges before a frame of fixed content width moved them.
    float content_max_x = 0.0f;
    float work_max_x = 0.0f;
};

// Frames open in this frame of the GUI, innermost last, and one splitter per nesting depth, kept between
// frames so that drawing a card allocates nothing.
std::vector<OpenFrame> open_frames;
// Held by pointer because OpenFrame keeps the raw address of its splitter, which must stay valid
// when a deeper frame makes this vector grow.
std::vector<std::unique_ptr<ImDrawListSplitter>> splitters;

// A null result from the font lookup falls back to ImGui's current font, so callers can use the
// pointer unchecked.
ImFont* font_or_default(Family family, float size) {
    ImFont* f = font(family, size);
    return f != nullptr ? f : ImGui::GetFont();
}

}  // namespace

Color card_fill() { return pick(rgb(0x141c32), rgb(0xffffff)); }

FrameStyle card_frame() {
    FrameStyle s;
    s.fill = card_fill();
    s.stroke = BORDER();
    s.stroke_width = 1.0f;
    s.radius = 12.0f;
    s.inner = Margin::all(12.0f);
    return s;
}

void begin_frame(const FrameStyle& style) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::size_t depth = open_frames.size();
    // The depth exceeds the number of splitters by at most zero here, since each depth was filled
    // on the way down, so one push is enough.
    if (splitters.size() <= depth) splitters.push_back(std::make_unique<ImDrawListSplitter>());
    ImDrawListSplitter* splitter = splitters[depth].get();
    // Channel 0 is kept for the background and channel 1 takes the content. A nested frame splits
    // the same draw list with its own splitter, as one that is already split cannot be split again
    // before its merge.
    splitter->Split(dl, 2);
    splitter->SetCurrentChannel(dl, 1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The window's edges are saved before the lines below move them, so end_frame can put them
    // back.
    OpenFrame f{style, start, dl, splitter, window->ContentRegionRect.Max.x, window->WorkRect.Max.x};
    const float sw = style.stroke_width;
    const ImVec2 content = add(start, ImVec2(style.inner.left + sw, style.inner.top + sw));
    if (style.content_width > 0.0f) {
        // Raises the minimum in the stored copy, leaving the caller's style alone: content
        // narrower than content_width still yields a frame of the full width.
        f.style.min_content.x = std::max(f.style.min_content.x, style.content_width);
        window->ContentRegionRect.Max.x = content.x + style.content_width;
        window->WorkRect.Max.x = content.x + style.content_width;
    }
    open_frames.push_back(f);
    ImGui::SetCursorScreenPos(content);
    // The group makes all the content one item, whose rectangle end_frame reads as the content's
    // extent.
    ImGui::BeginGroup();
}

std::pair<ImVec2, ImVec2> end_frame() {
    IM_ASSERT(!open_frames.empty());
    // Copied, because pop_back destroys the stored entry.
    const OpenFrame f = open_frames.back();
    open_frames.pop_back();
    ImGui::EndGroup();
    const FrameStyle& s = f.style;
    if (s.content_width > 0.0f) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        window->ContentRegionRect.Max.x = f.content_max_x;
        window->WorkRect.Max.x = f.work_max_x;
    }
    const ImVec2 content_min = ImGui::GetItemRectMin();
    ImVec2 content_max = ImGui::GetItemRectMax();
    content_max.x = std::max(content_max.x, content_min.x + s.min_content.x);
    content_max.y = std::max(content_max.y, content_min.y + s.min_content.y);
    const float sw = s.stroke_width;
    // The left and top margins already lie between start and content_min. With side margins of 8,
    // a stroke of 1 and 40 points of content, the outer width is 9 + 40 + 9 = 58.
    const ImVec2 outer_max = add(content_max, ImVec2(s.inner.right + sw, s.inner.bottom + sw));

    f.splitter->SetCurrentChannel(f.dl, 0);
    if (s.fill.a != 0) f.dl->AddRectFilled(f.start, outer_max, to_imgui(s.fill), s.radius);
    if (sw > 0.0f && s.stroke.a != 0) {
        // The outline lies inside the frame's rectangle.
        const float h = sw * 0.5f;
        f.dl->AddRect(add(f.start, ImVec2(h, h)), add(outer_max, ImVec2(-h, -h)), to_imgui(s.stroke), s.radius, 0, sw);
    }
    f.splitter->Merge(f.dl);

    // The group covered the content alone. Going back to the start and placing a Dummy of the
    // outer size makes the layout count the margins and outline too.
    ImGui::SetCursorScreenPos(f.start);
    ImGui::Dummy(ImVec2(outer_max.x - f.start.x, outer_max.y - f.start.y));
    return {f.start, outer_max};
}

ImVec2 text_size(std::string_view text, float size, Family family) {
    ImFont* f = font_or_default(family, size);
    // Measured at the font's own size, which label also draws with, so both agree even when that
    // differs from `size`. A wrap width of 0 keeps the text from wrapping.
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void label(std::string_view text, float size, Color color, Family family) {
    ImGui::PushFont(font_or_default(family, size));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(color));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void text_at(ImDrawList* dl, ImVec2 pos, ImVec2 align, std::string_view text, float size, Color color, Family family) {
    ImFont* f = font_or_default(family, size);
    const ImVec2 sz = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    // With align (1, 0.5), a 40 by 12 text at (100, 50) starts at (60, 44).
    const ImVec2 at(pos.x - align.x * sz.x, pos.y - align.y * sz.y);
    dl->AddText(f, f->FontSize, at, to_imgui(color), text.data(), text.data() + text.size());
}

Row::Row(ImVec2 min, ImVec2 max, Dir dir, float spacing)
    : origin_min_(min), origin_max_(max), min_(min), max_(max), dir_(dir), spacing_(spacing) {}

Row Row::at_cursor(float height, Dir dir, float spacing) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    // A negative spacing, the default, stands for the style's item spacing.
    if (spacing < 0.0f) spacing = ImGui::GetStyle().ItemSpacing.x;
    return Row(min, ImVec2(min.x + width, min.y + height), dir, spacing);
}

ImVec2 Row::place(ImVec2 size) {
    // Centred on the original band, which placing items never changes: in a band from 100 to 118,
    // an item 12 high starts at 103.
    const float y = (origin_min_.y + origin_max_.y - size.y) * 0.5f;
    ImVec2 pos;
    if (dir_ == Dir::LeftToRight) {
        pos = ImVec2(min_.x, y);
        min_.x += size.x + spacing_;
    } else {
        pos = ImVec2(max_.x - size.x, y);
        max_.x -= size.x + spacing_;
    }
    ImGui::SetCursorScreenPos(pos);
    return pos;
}

void Row::space(float points) {
    if (dir_ == Dir::LeftToRight)
        min_.x += points;
    else
        max_.x -= points;
}

void Row::finish() {
    ImGui::SetCursorScreenPos(origin_min_);
    ImGui::Dummy(ImVec2(origin_max_.x - origin_min_.x, origin_max_.y - origin_min_.y));
}

void Row::label(std::string_view text, float size, Color color, Family family) {
    place(text_size(text, size, family));
    ui::label(text, size, color, family);
}

void begin_column() {
    ImGui::BeginGroup();
    // Reset after BeginGroup, which has already saved the line's offset for EndGroup to use.
    ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
}

void end_column() { ImGui::EndGroup(); }

void vspace(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void wrapped_label(std::string_view text, float size, Color color, Family family) {
    ImGui::PushFont(font_or_default(family, size));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(color));
    // Position 0 wraps at the window's work rectangle, whose right edge begin_frame moves for a
    // fixed content width.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

Color brighten(Color c, float f) {
    auto channel = [f](std::uint8_t v) {
        // Adding 0.5 before the floor rounds to nearest: 100 times 1.15 gives 115, while 200 times
        // 1.4 is capped at 255.
        return static_cast<std::uint8_t>(std::min(255.0f, std::floor(static_cast<float>(v) * f + 0.5f)));
    };
    return Color{channel(c.r), channel(c.g), channel(c.b), 255};
}

bool look_button(const char* label, const ButtonLook& look) {
    ImGui::PushFont(font_or_default(look.family, look.text_size));
    // The last argument leaves out whatever follows "##" in the label, so an identifier suffix
    // does not widen the button.
    const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(std::max(look.min_size.x, text.x + 2.0f * pad.x),
                      std::max(look.min_size.y, text.y + 2.0f * pad.y));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(look.text));
    ImGui::PushStyleColor(ImGuiCol_Button, to_imgui(look.fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_imgui(brighten(look.fill, 1.15f)));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_imgui(look.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(look.stroke));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, look.radius);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    ImGui::PopFont();
    return clicked;
}

// choice_end may be called only when this returned true, as ImGui requires for EndCombo.
bool choice_begin(const char* id, float width, const std::string& face) {
    ImGui::SetNextItemWidth(width);
    return ImGui::BeginCombo(id, face.c_str());
}

bool choice_item(const std::string& text, bool selected) {
    const bool picked = ImGui::Selectable(text.c_str(), selected);
    if (selected) ImGui::SetItemDefaultFocus();
    return picked;
}

void choice_end() { ImGui::EndCombo(); }

void badge(std::string_view text, Color color) {
    FrameStyle s;
    s.fill = scale(color, 0.18f);
    s.stroke = scale(color, 0.6f);
    s.stroke_width = 1.0f;
    s.radius = 10.0f;
    s.inner = Margin{8.0f, 8.0f, 2.0f, 2.0f};
    begin_frame(s);
    label(text, 12.0f, color);
    end_frame();
}

void card_title(Color dot, std::string_view title, std::string_view subtitle) {
    Row row = Row::at_cursor(18.0f);
    const ImVec2 p = row.place(ImVec2(10.0f, 18.0f));
    // The dot's diameter of 8 leaves one point on either side of its 10-point slot.
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 5.0f, p.y + 9.0f), 4.0f, to_imgui(dot));
    row.label(title, 15.0f, TEXT());
    if (!subtitle.empty()) row.label(subtitle, 12.0f, MUTED());
    row.finish();
}

void small_caps(std::string_view text) { label(text, 10.5f, MUTED()); }

// The options must not be empty, since the fallback reads the first one. The result refers into
// them, so they must outlive it.
const std::string& choice_face(std::uint8_t value, std::span<const ChoiceOption> options) {
    for (const auto& o : options)
        if (o.value == value) return o.label;
    return options.front().label;
}

void choice_u8(const char* id, std::string_view caption, std::uint8_t& value, std::span<const ChoiceOption> options) {
    // The pushed id keeps the fixed "##choice" name distinct between several boxes in one window.
    ImGui::PushID(id);
    begin_column();
    small_caps(caption);
    if (choice_begin("##choice", 110.0f, choice_face(value, options))) {
        for (const auto& o : options)
            if (choice_item(o.label, o.value == value)) value = o.value;
        choice_end();
    }
    end_column();
    ImGui::PopID();
}

void draw_moon(ImDrawList* dl, ImVec2 centre, float radius, Color color, Color behind) {
    dl->AddCircleFilled(centre, radius, to_imgui(color), 32);
    // For a radius of 10, the covering disc has radius 8.5 and sits 4.5 right and 3 up. It reaches
    // past the moon's rim, so `behind` has to match the surface around the moon as well.
    dl->AddCircleFilled(ImVec2(centre.x + radius * 0.45f, centre.y - radius * 0.3f), radius * 0.85f, to_imgui(behind),
                        32);
}

}  // namespace kyb_wom::app::ui
