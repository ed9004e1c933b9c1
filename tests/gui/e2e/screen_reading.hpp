#pragma once
// What the test reads off a picture of the main window (dark look): the coloured stripes at the left edge of
// decode rows, the title strip of a list, the tab buttons of the activity card and the log table's call cells.

#include <optional>
#include <vector>

#include "x_display.hpp"

namespace kyb_wom::testing {

// Colours of the dark look.
inline constexpr Rgb GREEN{0x3d, 0xdc, 0x97};   // CQ rows
inline constexpr Rgb RED{0xff, 0x5c, 0x7a};     // rows addressed to the operator
inline constexpr Rgb AMBER{0xff, 0xc8, 0x57};   // own rows and the QSO partner's rows
inline constexpr Rgb ACCENT{0x3b, 0xd1, 0xff};  // the log table's call column
inline constexpr Rgb CARD2{0x1a, 0x24, 0x3e};   // title strips and the chosen tab
inline constexpr Rgb CARD{0x14, 0x1c, 0x32};    // card fill
inline constexpr Rgb BORDER{0x28, 0x34, 0x54};  // outlines and separator lines

// The stripe at the left edge of a decode row: its left x and the row's vertical middle.
struct Stripe {
    int x = 0;
    int mid_y = 0;
};

// Every stripe of the colour in the picture, top to bottom: a block 3 pixels wide and about 15 high, with
// other colours on both sides.
std::vector<Stripe> find_stripes(const Picture& p, Rgb colour);

// The stripes of the colour whose left edge is at x (within a pixel).
std::vector<Stripe> stripes_at(const Picture& p, Rgb colour, int x);

// The middle of the lowest period separator of a list whose rows start at x, below `top` (the foot of its
// title strip): its 1-point line in the border colour left of the text; none when no separator is in view.
std::optional<int> last_separator_y(const Picture& p, int x, int top);

// How strong the row's station is by the colour of its SNR: 2 for -5 dB or more (green), 1 for -15 to -6 dB
// (amber), 0 below.
int snr_rank(const Picture& p, int x, int mid_y);

// The left edge of the band-activity list: the leftmost CQ stripe in the left quarter of the window.
std::optional<int> activity_list_x(const Picture& p);

// The top of the list's title strip (20 high, CARD2) found upwards from a row of the list at (x, from_y).
std::optional<int> title_strip_top(const Picture& p, int x, int from_y);

// Where to click the activity card's log tab: right of the chosen band tab, on the tab row above the title
// strip whose top is `strip_top`.
std::optional<std::pair<int, int>> log_tab_point(const Picture& p, int x, int strip_top);

// How many pixels of the colour lie in the rectangle.
int count_colour(const Picture& p, Rgb colour, int tolerance, int x0, int y0, int x1, int y1);

}  // namespace kyb_wom::testing
