#pragma once
// The few drawing helpers every card of the main window is built from: frames (fill, outline, corner radius,
// inner margins) whose background fits their content, rows laid out left to right or right to left, labels
// at a text size, choice boxes of a width, and the small widgets of the look (badge, card title, small caps).

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/ui/fonts.hpp"
#include "app/ui/palette.hpp"

namespace kyb_wom::app::ui {

struct Margin {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    static constexpr Margin all(float v) { return {v, v, v, v}; }
    static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
    float width() const { return left + right; }
    float height() const { return top + bottom; }
};

struct FrameStyle {
    Color fill{0, 0, 0, 0};
    Color stroke{0, 0, 0, 0};
    float stroke_width = 0.0f;
    float radius = 0.0f;
    Margin inner;
    ImVec2 min_content{0.0f, 0.0f};  // the content area is at least this big
    // Above 0: the content area is exactly this wide, and while the frame is open the space left in the
    // window ends at its right edge (so widths, right-aligned rows and wrapping stay inside the frame).
    float content_width = 0.0f;
};

// The frame of the waterfall card, the list cards and the side panel's cards.
FrameStyle card_frame();
// Fill of cards and floating windows (#141c32 dark, white light).
Color card_fill();

// Opens a frame at the cursor; its content follows, top to bottom. The background is painted behind the
// content when the frame ends, so it fits whatever the content turned out to be. Frames nest.
void begin_frame(const FrameStyle& style);
// Closes the innermost frame; the frame becomes one item. Returns its outer rectangle.
std::pair<ImVec2, ImVec2> end_frame();

// Size of a text on one line in the baked font nearest to `size`.
ImVec2 text_size(std::string_view text, float size, Family family = Family::Proportional);
// A text label at the cursor.
void label(std::string_view text, float size, Color color, Family family = Family::Proportional);
// A text drawn at a point, anchored by `align` (0,0 top-left .. 1,1 bottom-right; 0,0.5 left-centre).
void text_at(ImDrawList* dl, ImVec2 pos, ImVec2 align, std::string_view text, float size, Color color,
             Family family = Family::Proportional);

// Items laid out in one direction inside a band, each centred vertically in it.
class Row {
public:
    enum class Dir { LeftToRight, RightToLeft };

    // A row over the rectangle min..max (right to left starts at max.x).
    Row(ImVec2 min, ImVec2 max, Dir dir, float spacing);
    // A row at the cursor, as wide as the space left and `height` high.
    static Row at_cursor(float height, Dir dir = Dir::LeftToRight, float spacing = -1.0f);

    // Top-left corner for an item of `size`; the next item goes past it with the row's spacing. The ImGui
    // cursor is moved there, so the caller may emit the item with ImGui calls.
    ImVec2 place(ImVec2 size);
    // An extra gap in the row's direction.
    void space(float points);
    // What is left of the row between the items placed from either side.
    ImVec2 free_min() const { return min_; }
    ImVec2 free_max() const { return max_; }
    // Marks the row's whole rectangle as used and puts the cursor below it.
    void finish();

    void label(std::string_view text, float size, Color color, Family family = Family::Proportional);

private:
    ImVec2 origin_min_, origin_max_;
    ImVec2 min_, max_;
    Dir dir_;
    float spacing_;
};

// A combo box of a width with the given text on its closed face; true while open (then add items with
// choice_item and close with choice_end).
bool choice_begin(const char* id, float width, const std::string& face);
bool choice_item(const std::string& text, bool selected);
void choice_end();

// A column of items (a caption above a field, say) that may follow other items on the same line: it starts
// at the line's top whatever text baseline the line's earlier widgets set.
void begin_column();
void end_column();

// Extra vertical space before the next item, on top of the item spacing.
void vspace(float points);

// A label that wraps at the right edge of the space left in the window (or of the open frame's content).
void wrapped_label(std::string_view text, float size, Color color, Family family = Family::Proportional);

// Every colour channel but alpha times `f`, plus 0.5, truncated and capped at 255; opaque. The outline of a
// filled button is its fill brightened by 1.4.
Color brighten(Color c, float f);

// A button in colours and a shape of its own rather than the style's.
struct ButtonLook {
    Color text;
    Color fill;
    Color stroke;         // 1-point outline
    float radius = 9.0f;  // corner radius
    float text_size = 14.0f;
    ImVec2 min_size{0.0f, 0.0f};  // the button is at least this big, and as big as its text needs
    Family family = Family::Proportional;
};
// True when clicked (or activated from the keyboard).
bool look_button(const char* label, const ButtonLook& look);

// A pill: translucent fill and outline in `color`, the text at 12 points in `color`.
void badge(std::string_view text, Color color);
// Heading row of a card: a coloured dot, the title at 15 points, the subtitle at 12 points when not empty.
void card_title(Color dot, std::string_view title, std::string_view subtitle);
// A caption at 10.5 points in MUTED; callers pass upper-case text.
void small_caps(std::string_view text);

struct ChoiceOption {
    std::uint8_t value;
    std::string label;
};
// The label shown for `value`: the first option with that value, else the first option's.
const std::string& choice_face(std::uint8_t value, std::span<const ChoiceOption> options);
// Caption and a 110-point combo box over a small unsigned setting; picking an entry writes its value.
void choice_u8(const char* id, std::string_view caption, std::uint8_t& value, std::span<const ChoiceOption> options);

// The crescent moon (a glyph outside ImGui's 16-bit characters) drawn as a shape: a disc of `color` with
// a disc of the background `behind` cut out of its upper right.
void draw_moon(ImDrawList* dl, ImVec2 centre, float radius, Color color, Color behind);

// ---- The settings window's shared control styles ----
// A section heading: a gap, then the upper-case caption in small caps.
void heading(std::string_view text, float gap = 8.0f);
// A help text: wrapped, muted, 11 or 11.5 points.
void help(std::string_view text, float size = 11.0f);
// A muted label beside the widget that follows on the same line.
void row_label(std::string_view text, float size = 12.5f);
// A status line in its verdict colour.
void status_line(std::string_view text, Color color, float size = 12.0f);
// A field: a muted 10.5-point caption above its widget, as one column (close with end_field).
void begin_field(std::string_view caption);
void end_field();
// A single-line text field of a width (wider when its hint needs it) with the right-click text menu; true when
// the text changed.
bool text_field(const char* id, std::string& text, float width, const char* hint = nullptr, int flags = 0,
                int (*callback)(ImGuiInputTextCallbackData*) = nullptr);
// Input callback that upper-cases the text being edited in ImGui's own buffer, so that the field shows the
// upper-case text while it is typed into (use with ImGuiInputTextFlags_CallbackEdit).
int upper_case_edit(ImGuiInputTextCallbackData* data);
// Called at the start of a frame: Escape in a text field leaves the field and keeps what was typed.
void keep_text_on_escape();
// Called at the start of a frame: keyboard navigation on, Tab and Shift+Tab reaching every control in turn.
void keyboard_navigation();
// Called before each frame: Enter presses the control that has the keyboard focus, as Space does (in a text
// field Enter keeps its own meaning).
void enter_activates();
// Called before each frame: takes characters beyond U+FFFF out of the typed input, and has every clipboard
// read leave them out. True when such a character was typed or pasted since the last call.
bool refuse_wide_characters();
// `utf8` without its characters beyond U+FFFF; `dropped` is set when there were any.
std::string without_wide_characters(std::string_view utf8, bool& dropped);
// Draws a drag value through `drag` (which returns whether it changed) so that a plain click on it opens it for
// typing the number; returns what `drag` returned. `id` is the drag's own identifier.
bool typed_on_click(const char* id, const std::function<bool()>& drag);
// Drag values and sliders that keep typed values inside their range too; a click opens a drag for typing.
bool drag_u32(const char* id, std::uint32_t& value, float speed, std::uint32_t min, std::uint32_t max,
              const char* format, float width);
bool drag_u16(const char* id, std::uint16_t& value, float speed, std::uint16_t min, std::uint16_t max,
              const char* format, float width);
// A slider over dB in steps of 0.5 with its value beside it; `width` holds both.
bool slider_db(const char* id, float& value, float min, float max, float width);
// True when an item of `width` still fits on the current line.
bool fits_on_line(float width);
// A check box whose label wraps beside the box within the window; a click on the label toggles the box too.
void wrapped_checkbox(const char* id, std::string_view label, bool& value);

}  // namespace kyb_wom::app::ui
