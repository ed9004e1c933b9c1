#include "screen_reading.hpp"

#include <algorithm>
#include <cstdlib>

namespace kyb_wom::testing {

namespace {

constexpr int STRIPE_TOLERANCE = 30;
constexpr int FILL_TOLERANCE = 3;
constexpr int STRIPE_MIN = 10, STRIPE_MAX = 17;
constexpr int STRIP_HEIGHT = 20;
// A 1-point border line drawn between two pixel rows: half border, half card fill in each.
constexpr Rgb SEPARATOR_HALF{0x1e, 0x28, 0x43};
// From the top of a list's title strip up to the middle of the activity card's tab row (26 high, 4 above
// the strip).
constexpr int TAB_ROW_MIDDLE_ABOVE_STRIP = 4 + 13;
// Into the log tab from the end of the band tab: past the 4-point gap and the tab's inner margin.
constexpr int INTO_LOG_TAB = 40;

bool is(const Picture& p, int x, int y, Rgb colour, int tolerance) {
    return p.inside(x, y) && near(p.at(x, y), colour, tolerance);
}

}  // namespace

std::vector<Stripe> find_stripes(const Picture& p, Rgb colour) {
    std::vector<Stripe> out;
    auto c_at = [&](int x, int y) { return is(p, x, y, colour, STRIPE_TOLERANCE); };
    for (int x = 2; x + 2 < p.width; ++x) {
        int y = 0;
        while (y < p.height) {
            if (!c_at(x, y)) {
                ++y;
                continue;
            }
            const int a = y;
            while (y < p.height && c_at(x, y)) ++y;
            const int len = y - a, mid = (a + y - 1) / 2;
            if (len < STRIPE_MIN || len > STRIPE_MAX) continue;
            // x is the middle column of three; the columns beside the block are of another colour.
            if (c_at(x - 1, mid) && c_at(x + 1, mid) && !c_at(x - 2, mid) && !c_at(x + 2, mid) && !c_at(x, a - 2) &&
                !c_at(x, y + 1))
                out.push_back({x - 1, mid});
        }
    }
    std::sort(out.begin(), out.end(), [](const Stripe& l, const Stripe& r) { return l.mid_y < r.mid_y; });
    return out;
}

std::vector<Stripe> stripes_at(const Picture& p, Rgb colour, int x) {
    std::vector<Stripe> out;
    for (const Stripe& s : find_stripes(p, colour))
        if (std::abs(s.x - x) <= 1) out.push_back(s);
    return out;
}

std::optional<int> last_separator_y(const Picture& p, int x, int top) {
    // The line is crisp in the border colour, or spread over two pixel rows at half strength.
    const auto line_colour = [&](int at, int y) {
        return is(p, at, y, BORDER, 12) || is(p, at, y, SEPARATOR_HALF, 10);
    };
    // Columns where the line runs and decode rows carry no text: before the time and between time and SNR.
    const auto line_at = [&](int y) {
        for (int dx : {7, 8, 9, 76, 78, 80, 82})
            if (!line_colour(x + dx, y) || line_colour(x + dx, y - 2) || line_colour(x + dx, y + 2)) return false;
        return true;
    };
    // Up from the status bar to the card's own bottom outline, then the rows above it.
    int y = p.height - 32;
    while (y > top && !is(p, x + 10, y, BORDER, 12)) --y;
    for (y -= 3; y > top; --y)
        if (line_at(y)) return y;
    return std::nullopt;
}

int snr_rank(const Picture& p, int x, int mid_y) {
    // The SNR ends 108 points into the row; its digits are 13-point text.
    const auto count = [&](Rgb colour) { return count_colour(p, colour, 40, x + 84, mid_y - 6, x + 110, mid_y + 7); };
    constexpr int ENOUGH = 6;
    if (count(GREEN) >= ENOUGH) return 2;
    if (count(AMBER) >= ENOUGH) return 1;
    return 0;
}

std::optional<int> activity_list_x(const Picture& p) {
    // The band-activity card is the left one of the two list cards.
    std::optional<int> left;
    for (const Stripe& s : find_stripes(p, GREEN))
        if (s.x < p.width / 4 && (!left || s.x < *left)) left = s.x;
    return left;
}

std::optional<int> title_strip_top(const Picture& p, int x, int from_y) {
    // Between the time and the SNR of a row, and between the UTC and dB titles of the strip, there is no text.
    const int probe = x + 78;
    for (int y = from_y; y >= 0;) {
        if (!is(p, probe, y, CARD2, FILL_TOLERANCE)) {
            --y;
            continue;
        }
        const int bottom = y;
        while (y >= 0 && is(p, probe, y, CARD2, FILL_TOLERANCE)) --y;
        const int height = bottom - y;
        if (height >= STRIP_HEIGHT - 3 && height <= STRIP_HEIGHT + 1) return y + 1;
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> log_tab_point(const Picture& p, int x, int strip_top) {
    const int y = strip_top - TAB_ROW_MIDDLE_ABOVE_STRIP;
    if (!p.inside(x, y)) return std::nullopt;
    // The chosen band tab is filled and outlined; it ends where three pixels of plain card fill follow.
    for (int at = x + 20; at + 3 < p.width && at < x + 400; ++at) {
        if (is(p, at, y, CARD, FILL_TOLERANCE) && is(p, at + 1, y, CARD, FILL_TOLERANCE) &&
            is(p, at + 2, y, CARD, FILL_TOLERANCE))
            return std::make_pair(at + INTO_LOG_TAB, y);
    }
    return std::nullopt;
}

int count_colour(const Picture& p, Rgb colour, int tolerance, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x)
            if (near(p.at(x, y), colour, tolerance)) ++n;
    return n;
}

}  // namespace kyb_wom::testing
