/*
 * Checks the colour palettes at two levels: the stops that define them and the 256-entry tables
 * that lut() builds from those stops. The stops are compared with literal copies, and the tables
 * at their ends, against the segment around an entry, and at a few colours worked out by hand. A
 * change to a palette therefore needs the same change here, while a change to the blending shows
 * in the table tests alone.
 */
#include <gtest/gtest.h>

#include "dsp/dsp.hpp"

namespace kyb_wom::dsp {
namespace {

TEST(Palette, LabelsAndIndexes) {
    const char* labels[] = {"Soft", "Classico", "Ghiaccio", "Grigio"};
    for (std::uint8_t i = 0; i < 4; ++i) {
        const auto p = Palette::from_index(i);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->index(), i);
        EXPECT_EQ(p->label(), labels[i]);
    }
    // 4 is the first index past the end and 255 the largest that fits the type; both must give
    // nothing rather than wrap or clamp to a palette.
    EXPECT_FALSE(Palette::from_index(4).has_value());
    EXPECT_FALSE(Palette::from_index(255).has_value());
}

// Channels truncate, so a blend that lands a hair below i would come out as i - 1. Going through
// the 256 entries catches such a rounding slip.
TEST(Palette, GrigioIsTheIdentityRamp) {
    const Lut lut = Palette(Palette::Grigio).lut();
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        EXPECT_EQ(lut[i], (Rgb{v, v, v})) << i;
    }
}

// Index i stands for position i / 255, so 255 gives exactly 1.0. Dividing by 256 would stop just
// short of the last colour.
TEST(Palette, EndsAreTheOuterStops) {
    for (Palette p : PALETTES) {
        const Lut lut = p.lut();
        EXPECT_EQ(lut[0], p.stops().front().rgb) << p.label();
        EXPECT_EQ(lut[255], p.stops().back().rgb) << p.label();
    }
    EXPECT_EQ(Palette(Palette::Soft).lut()[0], (Rgb{4, 6, 18}));
    EXPECT_EQ(Palette(Palette::Soft).lut()[255], (Rgb{255, 255, 240}));
}

TEST(Palette, StopTables) {
    struct Case {
        Palette p;
        std::vector<Stop> want;
    };
    const Case cases[] = {
        {Palette::Soft,
         {{0.0f, {4, 6, 18}},
          {0.22f, {16, 28, 80}},
          {0.42f, {52, 40, 150}},
          {0.58f, {150, 60, 180}},
          {0.72f, {255, 92, 122}},
          {0.86f, {255, 200, 87}},
          {1.0f, {255, 255, 240}}}},
        {Palette::Classico,
         {{0.0f, {0, 0, 24}},
          {0.35f, {0, 40, 160}},
          {0.6f, {0, 160, 255}},
          {0.8f, {255, 255, 64}},
          {1.0f, {255, 255, 255}}}},
        {Palette::Ghiaccio,
         {{0.0f, {2, 6, 12}}, {0.4f, {10, 61, 92}}, {0.7f, {59, 209, 255}}, {1.0f, {232, 251, 255}}}},
        {Palette::Grigio, {{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}}},
    };
    for (const auto& c : cases) {
        const auto stops = c.p.stops();
        // Has to end the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(stops.size(), c.want.size()) << c.p.label();
        for (std::size_t i = 0; i < stops.size(); ++i) {
            // Positions are compared exactly: they are constants, not results of arithmetic.
            EXPECT_EQ(stops[i].pos, c.want[i].pos);
            EXPECT_EQ(stops[i].rgb, c.want[i].rgb) << c.p.label() << " stop " << i;
        }
    }
}

// Every entry lies between the two stops that frame it, and a few entries computed by hand agree.
TEST(Palette, EntriesBlendTheirSegment) {
    // The range check alone would accept a wrong blend inside the right segment, which is why
    // exact entries follow. For Classico index 89, green is 0.9972 * 40 = 39.9 and becomes 39;
    // rounding would give 40.
    for (Palette p : PALETTES) {
        const Lut lut = p.lut();
        const auto stops = p.stops();
        for (int i = 0; i < 256; ++i) {
            const float x = static_cast<float>(i) / 255.0f;
            // k is the upper stop of the segment. It starts at 1 and ends at the last stop, so k -
            // 1 and k are valid indexes. In Classico, index 89 (0.349) stays below the stop at
            // 0.35, while index 90 (0.353) moves to the next segment.
            std::size_t k = 1;
            while (k + 1 < stops.size() && x > stops[k].pos) ++k;
            const Rgb a = stops[k - 1].rgb;
            const Rgb b = stops[k].rgb;
            // A channel can fall along a segment, as blue does in Classico from 255 to 64, so the
            // bounds are put in order first.
            auto between = [](std::uint8_t v, std::uint8_t lo, std::uint8_t hi) {
                return v >= std::min(lo, hi) && v <= std::max(lo, hi);
            };
            EXPECT_TRUE(between(lut[i].r, a.r, b.r) && between(lut[i].g, a.g, b.g) && between(lut[i].b, a.b, b.b))
                << p.label() << " " << i;
        }
    }
    // Classico index 89: x = 0.34902, f = 0.99720 on the first segment; channels truncate.
    EXPECT_EQ(Palette(Palette::Classico).lut()[89], (Rgb{0, 39, 159}));
    // Soft index 128: x = 0.50196 on (0.42, 0.58), f = 0.51225.
    EXPECT_EQ(Palette(Palette::Soft).lut()[128], (Rgb{102, 50, 165}));
}

}  // namespace
}  // namespace kyb_wom::dsp
