/*
 * Feeds malformed, empty and very long texts to the readers in util and contest, and to the
 * scoring, configuration and message functions of each contest. Most results are thrown away,
 * because returning at all is the test; a few must also be non-empty or valid UTF-8.
 */
#include <gtest/gtest.h>

#include "contest/contest.hpp"
#include "util/util.hpp"

using namespace kyb_wom;

// Texts from the air and from settings files can be anything: every reader must come back with a
// value (run under the sanitizers this also checks that nothing reads out of bounds).
TEST(OddInput, EveryReaderCopesWithAnyText) {
    // Some literals are split because an escape would otherwise swallow the digits after it. The
    // last entry gives its length, 5, so that the zero byte stays inside the string.
    const std::string odd[] = {
        "",
        " ",
        "<",
        "<>",
        "<<<<",
        "CQ <> <>",
        "\xff\xfe\xc3",
        "TU;",
        "TU; TU; TU; ",
        "R R R R",
        "A RR73; B < -",
        "A RR73; B <C> 99999999999999999999",
        "5\xc3\xa9"
        "9 OH",
        "Q1KMN QF2RTW R \xe2\x80\x83JN35",
        std::string(10000, 'R'),
        std::string(3000, ' ') + "CQ",
        std::string("JN\0"
                    "35",
                    5),
    };
    for (const std::string& t : odd) {
        (void)util::addressee(t);
        (void)util::cq_caller(t);
        (void)util::parse_dxped(t);
        (void)util::sender(t);
        (void)util::is_for(t, t);
        (void)util::message_step(t);
        (void)util::grid_to_latlon(t);
        (void)util::distance_bearing(t, "JN35");
        EXPECT_FALSE(util::country_of(t).empty());
        (void)contest::parse_exchange(t);
        (void)contest::step(t);
        (void)contest::band_number(t);
        (void)contest::fd_class(t);
        // The input may hold stray bytes such as 0xff, which must not survive the folding.
        EXPECT_TRUE(util::valid_utf8(contest::ascii(t)));
        for (contest::Contest c : contest::ALL_CONTESTS) {
            (void)c.points(t, t);
            (void)c.mult(t, t, t, t);
            (void)c.band_ok(t);
            contest::Config config;
            config.state = t;
            config.fd_class = t;
            config.section = t;
            config.name = t;
            (void)config.my_exchange(c, t);
            (void)config.problem(c, t);
            (void)config.name_for(c, 0);
            const auto six = contest::messages(c, t, t, t, t, t, std::nullopt);
            // The CQ slot has to hold some text even when the own call is empty.
            EXPECT_FALSE(six[5].empty());
        }
    }
}
