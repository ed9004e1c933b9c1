/*
 * Checks the numbers and texts behind the main window's layout as plain function results, with no
 * window opened. Sizes go in and rectangles or column edges come out; for the period bar a bundle
 * of radio state goes in and a view of colour, text and fill comes out. The colours depend on the
 * global LIGHT flag, so the bar tests set it before they ask for a view.
 */
#include "app/ui/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyb_wom::app {
namespace {

// 416 is 52 % of 800. The same share would give 208 at 400 and 624 at 1200, so those two inputs
// meet the lower bound 300 and the upper bound 560.
TEST(CentralArea, WaterfallCardHeightIsBounded) {
    EXPECT_FLOAT_EQ(waterfall_card_height(400.0f), 300.0f);
    EXPECT_FLOAT_EQ(waterfall_card_height(800.0f), 416.0f);
    EXPECT_FLOAT_EQ(waterfall_card_height(1200.0f), 560.0f);
}

// The gap comes off before the split: 1000 wide less 10 leaves 990, of which 594 go left and 396
// right.
TEST(CentralArea, ListColumnsSplitSixtyFortyWithAGap) {
    const Columns c = list_columns(14.0f, 1014.0f);
    EXPECT_FLOAT_EQ(c.left_x1 - c.left_x0, 594.0f);
    EXPECT_FLOAT_EQ(c.right_x0 - c.left_x1, 10.0f);
    EXPECT_FLOAT_EQ(c.right_x1 - c.right_x0, 396.0f);
    // 0.6 × 995 = 597: whole points on the left, the fraction goes right.
    const Columns odd = list_columns(0.0f, 1005.5f);
    EXPECT_FLOAT_EQ(odd.left_x1, 597.0f);
    // The right column takes what is left, 1005.5 - 10 - 597 = 398.5, so the two columns and the
    // gap still fill the width exactly.
    EXPECT_FLOAT_EQ(odd.right_x1 - odd.right_x0, 398.5f);
}

// Rect holds two corners, not a size. The centre gets what the edges leave: 1440 less the 372 of
// the side panel is 1068, and its height runs from 118 to 870.
TEST(Panels, EdgesFirstThenTheCentre) {
    const PanelRects r = panel_rects(1440.0f, 900.0f);
    EXPECT_EQ(r.header, (Rect{0, 0, 1440, 78}));
    EXPECT_EQ(r.period_bar, (Rect{0, 78, 1440, 118}));
    EXPECT_EQ(r.status_bar, (Rect{0, 870, 1440, 900}));
    EXPECT_EQ(r.side, (Rect{1068, 118, 1440, 870}));
    EXPECT_EQ(r.central, (Rect{0, 118, 1068, 870}));
}

struct BarCase {
    const char* name;
    // Filled by position in the table: mode, current period, period of the own transmission if
    // any, tune, TX enabled, message, own parity (1 is odd), time in seconds, and last the
    // blank-message flag, which may be left out.
    PeriodBarInput in;
    bool transmitting;
    float fraction;
    std::string state_text;
    std::string period_text;
    int ticks;
};

// The bar counts as transmitting during a tune, or when the stored transmit period equals the
// current one; 9 against 10 is stale. Ticks are the whole seconds strictly inside the period: 14
// for 15 s, 7 for 7.5 s, 3 for 3.75 s.
TEST(PeriodBar, Table) {
    // This puts the clock near 1,500,007 s, where a float moves in steps of 0.125 s. Elapsed time
    // has to be worked out in double to stay within the 1e-4 allowed below.
    const double ft8_slot = 100000.0;  // an even period
    const std::vector<BarCase> cases = {
        {"FT8 7.34 s into an even period, transmitting in odd ones",
         {0, 100000, std::nullopt, false, false, "", 1, ft8_slot * 15.0 + 7.34},
         false,
         7.34f / 15.0f,
         "RICEZIONE",
         "periodo pari  ·  07.3 / 15.0 s   ·   tu trasmetti nei periodi dispari",
         14},
        {"FT2 shows its period as 3.8",
         {2, 7, std::nullopt, false, false, "", 0, 7 * 3.75 + 1.0},
         false,
         1.0f / 3.75f,
         "RICEZIONE",
         "periodo dispari  ·  01.0 / 3.8 s   ·   tu trasmetti nei periodi pari",
         3},
        {"tune outside the own period is red",
         {1, 4, std::nullopt, true, true, "CQ Q1KMN JN35", 1, 4 * 7.5 + 2.0},
         true,
         2.0f / 7.5f,
         "TUNE  ·  portante in uscita",
         "periodo pari  ·  02.0 / 7.5 s   ·   tu trasmetti nei periodi dispari",
         7},
        {"own transmission under way",
         {0, 9, 9, false, true, "CQ Q1KMN JN35", 1, 9 * 15.0 + 1.25},
         true,
         1.25f / 15.0f,
         "TRASMISSIONE  ·  CQ Q1KMN JN35",
         "periodo dispari  ·  01.2 / 15.0 s   ·   tu trasmetti nei periodi dispari",
         14},
        {"a stale transmit period falls back to the enabled text",
         {0, 10, 9, false, true, "CQ Q1KMN JN35", 0, 10 * 15.0 + 3.0},
         false,
         3.0f / 15.0f,
         "RICEZIONE  ·  TX abilitata, in attesa del tuo turno",
         "periodo pari  ·  03.0 / 15.0 s   ·   tu trasmetti nei periodi pari",
         14},
        {"enabled with a blank message chosen: nothing would be sent",
         {0, 10, std::nullopt, false, true, "", 0, 10 * 15.0 + 3.0, true},
         false,
         3.0f / 15.0f,
         "RICEZIONE  ·  TX abilitata, ma il messaggio scelto è vuoto",
         "periodo pari  ·  03.0 / 15.0 s   ·   tu trasmetti nei periodi pari",
         14},
        {"elapsed time beyond the period is shown, the bar stays full",
         {0, 10, std::nullopt, false, false, "", 0, 10 * 15.0 + 16.0},
         false,
         1.0f,
         "RICEZIONE",
         "periodo pari  ·  16.0 / 15.0 s   ·   tu trasmetti nei periodi pari",
         14},
    };
    for (const auto& c : cases) {
        LIGHT = false;
        const PeriodBarView v = period_bar_view(c.in);
        EXPECT_EQ(v.transmitting, c.transmitting) << c.name;
        EXPECT_NEAR(v.fraction, c.fraction, 1e-4) << c.name;
        EXPECT_EQ(v.state_text, c.state_text) << c.name;
        EXPECT_EQ(v.period_text, c.period_text) << c.name;
        EXPECT_EQ(v.ticks, c.ticks) << c.name;
        EXPECT_EQ(v.state, c.transmitting ? RED() : GREEN()) << c.name;
        EXPECT_EQ(v.text_color, c.transmitting ? rgb(0xffaab9) : rgb(0xaaf0d2)) << c.name;
    }
}

TEST(PeriodBar, LightLookTextColours) {
    LIGHT = true;
    // The stored transmit period 1 is the current one, so this counts as sending although TX is
    // not enabled.
    EXPECT_EQ(period_bar_view({0, 1, 1, false, false, "", 1, 15.5}).text_color, rgb(0xb01e3c));
    EXPECT_EQ(period_bar_view({0, 1, std::nullopt, false, false, "", 1, 15.5}).text_color, rgb(0x0a6e46));
    // The flag is global and this test has no fixture to put it back.
    LIGHT = false;
}

}  // namespace
}  // namespace kyb_wom::app
