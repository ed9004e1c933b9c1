#pragma once
// What the decode lists decide, as pure functions the drawing only lays out: the colours of a row, its
// column texts, the country, distance and status pill, the context menu and tooltip, following the newest
// row, and which band-activity rows the filters keep.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/types.hpp"
#include "app/ui/palette.hpp"
#include "sim/decode.hpp"

namespace kyb_wom::app {

using Rgb3 = std::array<std::uint8_t, 3>;
// Colours a companion program set for a call: background, foreground.
using Highlight = std::pair<std::optional<Rgb3>, std::optional<Rgb3>>;

inline constexpr float DECODE_ROW_HEIGHT = 21.0f;
// Seconds without scroll movement after which a new row brings a list back to its end.
inline constexpr double FOLLOW_AGAIN_AFTER = 4.0;

// A row as the lists read it: a decode or a separator text, pointing into the caller's list.
struct RowRef {
    const sim::Decode* decode = nullptr;
    const std::string* separator = nullptr;

    static RowRef of(const ActRow& row) { return RowRef{row.decode(), row.separator()}; }
};

// ---- row style ----

enum class RowKind : std::uint8_t { Own, ToMe, Partner, Highlighted, WorkedHere, Cq, Plain };

struct RowStyle {
    RowKind kind = RowKind::Plain;
    std::optional<Color> stripe;
    std::optional<Color> fill;
    Color text;
};

struct RowFacts {
    bool own = false;
    std::string_view text;                 // the message
    std::string_view me;                   // own call, trimmed and upper-cased
    std::string_view sender;               // empty when the message has none
    std::string_view dx_call;              // the QSO partner, as stored
    const Highlight* highlight = nullptr;  // the sender's colours from a companion program, when set
    std::optional<std::uint8_t> worked;    // the sender's worked status, when known
};

// The first style rule that applies: own, to me, partner, highlighted, worked here, CQ, plain.
RowStyle row_style(const RowFacts& f);

// ---- columns ----

// "123045" as "12:30:45"; any label that is not six ASCII characters unchanged.
std::string time_column(std::string_view label);
// With its sign: "+3", "-12", "+0".
std::string snr_column(std::int32_t snr);
Color snr_color(std::int32_t snr);
// One decimal; below 0.05 in magnitude "0.0".
std::string dt_column(float dt);
// Truncated to a whole number, saturating, not-a-number as 0.
std::string hz_column(float freq);

// ---- country, distance, pill ----

// The locator the message itself carries: a CQ's locator, else a third word that is a square; or empty.
std::string message_locator(std::string_view text);
// "  ·  1234 km" from my_grid to the locator, or empty when either cannot be placed.
std::string distance_text(std::string_view my_grid, std::string_view locator);

struct Pill {
    std::string text;
    Color color;
};
struct PillFacts {
    bool contest = false;
    std::optional<std::uint8_t> worked;              // absent: no entry for the sender
    std::uint8_t news = 0;                           // country news, asked only where pill_needs_news says
    std::pair<bool, std::uint32_t> value{false, 0};  // (new multiplier, points) in a contest
};
// Whether the pill needs the sender's country news.
bool pill_needs_news(bool contest, std::optional<std::uint8_t> worked);
std::optional<Pill> status_pill(const PillFacts& f);

// ---- menu and tooltip ----

struct MenuEntry {
    std::string label;
    std::string copy;  // what the entry puts on the clipboard
};
std::vector<MenuEntry> row_menu(const sim::Decode& d, std::string_view sender);
std::string row_tooltip(std::optional<std::uint8_t> worked, std::string_view sender, std::string_view band_label);

// ---- columns of a list width ----

// Anchors of the columns from the row's left edge. Lists narrower than 380 points leave out the Hz column
// and bring the message closer, so that it keeps some room.
struct DecodeColumns {
    float time = 10.0f;
    float db = 108.0f;
    float dt = 150.0f;
    float hz = 202.0f;
    float message = 220.0f;
    bool show_hz = true;
    bool operator==(const DecodeColumns&) const = default;
};
DecodeColumns decode_columns(float width);

// What of the country column fits into `room` points (right of the message's first 120 points): the pill
// goes first, then the distance, then the country.
inline constexpr float MESSAGE_ROOM = 120.0f;
struct CountryFit {
    bool country = true;
    bool distance = true;
    bool pill = true;
    bool operator==(const CountryFit&) const = default;
};
CountryFit country_fit(float room, float country_width, float distance_width, float pill_width);

// The index of the first of `widths` (widest first) that fits into `room`; widths.size() when none does.
std::size_t first_fitting(float room, std::span<const float> widths);

// ---- following the newest row ----

// Identity of a decode in a list: "label hz message".
std::string decode_identity(const sim::Decode& d);
// Identity of the last row: empty, the separator's text, or the last decode's identity.
std::string list_key(std::span<const RowRef> rows);
// After the rows moved under the pointer, a double click is not believed for this long (s): its clicks may
// have fallen on two different stations.
inline constexpr double STILL_BEFORE_DOUBLE_CLICK = 0.3;
// Whether a double click on the decode `identity` answers it: both presses fell on that decode and the rows
// had been still for a moment.
bool double_click_counts(const ListScroll* entry, std::string_view identity, double now);
// Whether the list scrolls to its end this frame.
bool should_jump(const ListScroll* entry, std::string_view key, double now);
// Whether the list grew while it was at its end (or is drawn for the first time), so it stays at the end.
bool sticks_to_end(const ListScroll* entry, std::string_view key, std::size_t count);

struct ScrollView {
    float offset = 0.0f;   // vertical scroll offset
    float visible = 0.0f;  // visible height
    float content = 0.0f;  // content height
};
// The entry stored at the end of the frame.
// `pressed` is what the left button was pressed on this frame (a decode's identity, empty when it was no
// decode); none when it was not pressed.
ListScroll next_scroll(const ListScroll* entry, std::string key, std::size_t count, bool jumped, ScrollView view,
                       bool clicked, double now, std::optional<std::string> pressed = std::nullopt);
// Rows [first, last) that intersect the visible part top..bottom of the list.
std::pair<std::size_t, std::size_t> visible_rows(float top, float bottom, std::size_t count);

// ---- band activity ----

struct ActivityFilter {
    bool cq_only = false;
    bool b4_hide = false;
    std::string own_call;  // trimmed and upper-cased
};
// The rows the band-activity list shows; `worked` answers the worked status of a sender.
std::vector<RowRef> filter_activity(std::span<const ActRow> rows, const ActivityFilter& f,
                                    const std::function<std::uint8_t(std::string_view)>& worked);
bool only_separators(std::span<const RowRef> rows);
// The text over an empty band-activity list.
std::string_view activity_empty_text(std::uint8_t rx_source, bool has_decoder);

}  // namespace kyb_wom::app
