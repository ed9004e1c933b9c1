// The decode lists' decisions: row colours, column texts, country pill, menu, tooltip, following the newest
// row, and the band-activity filter.

#include "app/cards/decode_rows_logic.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kyb_wom::app {
namespace {

// Each row pairs one set of facts with the rule that must win. The name is printed when the check
// fails, since the loop shares one assertion between all rows.
struct RowStyleCase {
    const char* name;
    RowFacts facts;
    RowKind kind;
};

// The first colour is the background, the second the text. These live at namespace scope because
// the facts take a plain pointer to a highlight, so it has to stay alive while the facts are in
// use.
Highlight bg_and_fg{Rgb3{10, 20, 30}, Rgb3{200, 100, 50}};
// Without a background the highlight can only recolour the text, which ColoursOfEachRule checks
// through the missing stripe and fill.
Highlight fg_only{std::nullopt, Rgb3{200, 100, 50}};

// The facts of a row seen by the station Q1KMN.
RowFacts facts(bool own, std::string_view text, std::string_view sender, std::string_view dx,
               const Highlight* highlight = nullptr, std::optional<std::uint8_t> worked = std::nullopt) {
    // The station's call is fixed here, so a case is addressed to the station exactly when its
    // text starts with "Q1KMN ".
    return RowFacts{own, text, "Q1KMN", sender, dx, highlight, worked};
}

// Several rows satisfy more than one rule on purpose, which pins the order: own, to me, partner,
// highlighted, worked here, CQ, plain. Swapping two neighbouring rules that both match one of
// these rows changes the kind it gets.
TEST(DecodeRowStyle, FirstMatchingRuleWins) {
    // The last fact is the worked status: 2 is worked on this band, 1 only on other bands, and no
    // value means unknown. Calls and CQ are matched as whole words with their trailing space, so
    // IK0ABCD does not count as IK0ABC, nor CQDX as CQ.
    const std::vector<RowStyleCase> cases = {
        {"own row addressed to the partner", facts(true, "IK0ABC Q1KMN -05", "Q1KMN", "IK0ABC"), RowKind::Own},
        {"to me beats partner", facts(false, "Q1KMN IK0ABC R-07", "IK0ABC", "IK0ABC"), RowKind::ToMe},
        {"partner as sender", facts(false, "DL1XX IK0ABC 73", "IK0ABC", "IK0ABC"), RowKind::Partner},
        {"third station calling the partner", facts(false, "IK0ABC F5ZZ JN18", "F5ZZ", "IK0ABC"), RowKind::Partner},
        {"partner prefix without a space is not the partner", facts(false, "IK0ABCD F5ZZ JN18", "F5ZZ", "IK0ABC"),
         RowKind::Plain},
        {"highlight beats worked and CQ", facts(false, "CQ F5ZZ JN18", "F5ZZ", "", &fg_only, 2), RowKind::Highlighted},
        {"worked here beats CQ", facts(false, "CQ F5ZZ JN18", "F5ZZ", "", nullptr, 2), RowKind::WorkedHere},
        {"worked elsewhere stays CQ", facts(false, "CQ F5ZZ JN18", "F5ZZ", "", nullptr, 1), RowKind::Cq},
        {"CQDX without a space is plain", facts(false, "CQDX F5ZZ JN18", "F5ZZ", ""), RowKind::Plain},
        {"case matters for the own call", facts(false, "q1kmn F5ZZ -10", "F5ZZ", ""), RowKind::Plain},
    };
    for (const auto& c : cases) EXPECT_EQ(row_style(c.facts).kind, c.kind) << c.name;
}

TEST(DecodeRowStyle, ColoursOfEachRule) {
    // LIGHT is a global that the palette functions read at each call, so it is set before the
    // first colour is asked for and put back at the end for the tests that follow.
    LIGHT = false;
    const RowStyle cq = row_style(facts(false, "CQ F5ZZ JN18", "F5ZZ", ""));
    EXPECT_EQ(cq.stripe, GREEN());
    // The fill's alpha tells the rules apart: 18 for a CQ, 56 for a message to the station, 26 for
    // an own row and 31 for the partner.
    EXPECT_EQ(cq.fill->a, 18);
    EXPECT_EQ(cq.text, rgb(0xa0f5cd));
    EXPECT_EQ(row_style(facts(false, "Q1KMN F5ZZ -10", "F5ZZ", "")).fill->a, 56);
    EXPECT_EQ(row_style(facts(true, "CQ Q1KMN JN35", "Q1KMN", "")).fill->a, 26);
    EXPECT_EQ(row_style(facts(false, "F5ZZ IK0ABC 73", "IK0ABC", "IK0ABC")).fill->a, 31);

    const RowStyle hl = row_style(facts(false, "CQ F5ZZ JN18", "F5ZZ", "", &bg_and_fg));
    EXPECT_EQ(hl.stripe, (Color{10, 20, 30, 255}));
    EXPECT_EQ(hl.fill, scale(Color{10, 20, 30, 255}, 0.55f));
    // The stripe takes the background at full strength and the fill a weakened one: 255 x 0.55 =
    // 140.25, kept as 140.
    EXPECT_EQ(hl.fill->a, 140);
    EXPECT_EQ(hl.text, (Color{200, 100, 50, 255}));
    const RowStyle fg = row_style(facts(false, "CQ F5ZZ JN18", "F5ZZ", "", &fg_only));
    // The text is a CQ, whose own rule gives both stripe and fill. Their absence shows that a
    // highlight replaces the lower rules instead of being laid over them.
    EXPECT_FALSE(fg.stripe);
    EXPECT_FALSE(fg.fill);

    LIGHT = true;
    EXPECT_EQ(row_style(facts(false, "CQ F5ZZ JN18", "F5ZZ", "", nullptr, 2)).text, rgb(0x969eb2));
    // No partner is set here, so a message between two other stations falls through to the plain
    // rule and takes the normal text colour.
    EXPECT_EQ(row_style(facts(false, "F5ZZ IK0ABC 73", "IK0ABC", "")).text, TEXT());
    LIGHT = false;
}

TEST(DecodeRowColumns, Texts) {
    EXPECT_EQ(time_column("123045"), "12:30:45");
    // Only six digits are split with colons. A shorter label and one that already has its colons
    // come back unchanged.
    EXPECT_EQ(time_column("1230"), "1230");
    EXPECT_EQ(time_column("12:30:45"), "12:30:45");
    EXPECT_EQ(snr_column(3), "+3");
    EXPECT_EQ(snr_column(-12), "-12");
    EXPECT_EQ(snr_column(0), "+0");
    // Rounding -0.04 to one decimal gives a negative zero, which ordinary formatting prints as
    // "-0.0". The column must drop that sign.
    EXPECT_EQ(dt_column(-0.04f), "0.0");
    EXPECT_EQ(dt_column(0.04f), "0.0");
    EXPECT_EQ(dt_column(0.26f), "0.3");
    EXPECT_EQ(dt_column(-1.24f), "-1.2");
    // The frequency is cut, not rounded: 1234.9 becomes 1234. Menu copies and list keys show the
    // same whole number.
    EXPECT_EQ(hz_column(1234.9f), "1234");
    // Converting NaN or a value beyond the integer's range is undefined in C++, so both need
    // handling before the cast: NaN gives 0 and 1e12 stops at the largest 32-bit signed value.
    EXPECT_EQ(hz_column(std::numeric_limits<float>::quiet_NaN()), "0");
    EXPECT_EQ(hz_column(1e12f), "2147483647");
}

TEST(DecodeRowColumns, SnrColourThresholds) {
    LIGHT = false;
    // The values sit on both sides of each border: -5 is the last green, -6 to -15 are amber, and
    // -16 is the first in the weakest colour.
    EXPECT_EQ(snr_color(-5), GREEN());
    EXPECT_EQ(snr_color(-6), AMBER());
    EXPECT_EQ(snr_color(-15), AMBER());
    EXPECT_EQ(snr_color(-16), rgb(0xff8c78));
}

TEST(DecodeRowCountry, LocatorOfTheMessage) {
    EXPECT_EQ(message_locator("CQ F5ZZ JN18"), "JN18");
    EXPECT_EQ(message_locator("CQ DX F5ZZ JN18"), "JN18");
    // The last word counts only if it has the form of a locator, so a message that ends in a call
    // gives an empty text.
    EXPECT_EQ(message_locator("CQ F5ZZ"), "");
    EXPECT_EQ(message_locator("Q1KMN F5ZZ JN35"), "JN35");
    // RR73 has the shape of a locator, two letters and two digits, but means the end of a QSO. It
    // has to be ruled out by name.
    EXPECT_EQ(message_locator("Q1KMN F5ZZ RR73"), "");
    EXPECT_EQ(message_locator("Q1KMN F5ZZ -10"), "");
    EXPECT_EQ(message_locator("Q1KMN F5ZZ"), "");
    // With no locator for the other station there is no distance, and the empty text leaves
    // nothing to append to the country.
    EXPECT_EQ(distance_text("JN35", ""), "");
    const std::string d = distance_text("JN35", "JN18");
    // Only the form is checked: leading separator, unit and no decimals. The number itself is left
    // open, so a change in the distance formula does not fail here.
    ASSERT_TRUE(d.starts_with("  ·  ")) << d;
    EXPECT_TRUE(d.ends_with(" km")) << d;
    EXPECT_EQ(d.find('.'), std::string::npos) << d;
}

TEST(DecodeRowPill, ContestAndNormalOperation) {
    LIGHT = false;
    struct Case {
        PillFacts facts;
        std::optional<std::string> text;
    };
    // The facts are contest running, worked status, country news, then multiplier flag and points.
    // In a contest a station worked on this band is B4 even as a multiplier, status 1 is ignored,
    // and zero points are not written. Outside a contest country news comes before the worked
    // status, and an unknown status without news gives no pill.
    const std::vector<Case> cases = {
        {{true, 2, 0, {true, 3}}, "B4"},
        {{true, 0, 0, {true, 3}}, "MOLT. · 3 pt"},
        {{true, std::nullopt, 0, {true, 0}}, "MOLT."},
        {{true, 1, 0, {false, 2}}, "2 pt"},
        {{true, 0, 0, {false, 0}}, "NUOVO"},
        {{false, 0, 1, {}}, "PAESE NUOVO IN BANDA"},
        {{false, std::nullopt, 2, {}}, "NUOVO PAESE"},
        {{false, 2, 0, {}}, "B4"},
        {{false, 1, 0, {}}, "B4 altra banda"},
        {{false, 0, 0, {}}, "NUOVO"},
        {{false, std::nullopt, 0, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto pill = status_pill(c.facts);
        EXPECT_EQ(pill ? std::optional<std::string>(pill->text) : std::nullopt, c.text) << (c.text ? *c.text : "none");
    }
    EXPECT_EQ(status_pill({true, 0, 0, {true, 3}})->color, VIOLET());
    EXPECT_EQ(status_pill({false, 1, 0, {}})->color, AMBER());
    // Country news is wanted only outside a contest and only while the station is not known to be
    // worked. Status 1 already settles the pill as B4 on another band.
    EXPECT_TRUE(pill_needs_news(false, std::nullopt));
    EXPECT_TRUE(pill_needs_news(false, 0));
    EXPECT_FALSE(pill_needs_news(false, 1));
    EXPECT_FALSE(pill_needs_news(true, 0));
}

TEST(DecodeRowMenu, EntriesAndWhatTheyCopy) {
    // The fields are time label, text, period, signal report, time offset, frequency and own flag.
    // The fractions 0.04 and 1234.6 show how the copied row is formatted.
    sim::Decode d{"123045", "Q1KMN F5ZZ JN35", 7, -7, 0.04f, 1234.6f, false};
    const auto menu = row_menu(d, "F5ZZ");
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].label, "Copia messaggio   Q1KMN F5ZZ JN35");
    EXPECT_EQ(menu[0].copy, "Q1KMN F5ZZ JN35");
    EXPECT_EQ(menu[1].label, "Copia nominativo   F5ZZ");
    EXPECT_EQ(menu[1].copy, "F5ZZ");
    EXPECT_EQ(menu[2].label, "Copia locatore   JN35");
    EXPECT_EQ(menu[2].copy, "JN35");
    EXPECT_EQ(menu[3].label, "Copia tutta la riga");
    // The whole row keeps the raw time label without colons, while offset and frequency go through
    // the column rules: 0.04 gives 0.0 and 1234.6 gives 1234.
    EXPECT_EQ(menu[3].copy, "123045 -7 0.0 1234 Q1KMN F5ZZ JN35");

    // RR73 is no locator, so that entry is left out and the whole-row entry moves up to index 2.
    // Code must not rely on fixed positions in this menu.
    d.text = "Q1KMN F5ZZ RR73";
    const auto no_locator = row_menu(d, "F5ZZ");
    ASSERT_EQ(no_locator.size(), 3u);
    EXPECT_EQ(no_locator[2].label, "Copia tutta la riga");
    d.text = "TNX";
    // With neither sender nor locator, two of the four entries remain.
    EXPECT_EQ(row_menu(d, "").size(), 2u);
}

TEST(DecodeRowTooltip, ByWorkedStatus) {
    EXPECT_EQ(row_tooltip(0, "F5ZZ", "20 m"), "F5ZZ: mai collegata\nDoppio clic per chiamarla");
    EXPECT_EQ(row_tooltip(1, "F5ZZ", "20 m"), "F5ZZ: collegata su altre bande, mai su 20 m\nDoppio clic per chiamarla");
    EXPECT_EQ(row_tooltip(2, "F5ZZ", "20 m"), "F5ZZ: già collegata su 20 m\nDoppio clic per chiamarla");
    // An unknown status names neither call nor band in the first line. The second line is the same
    // for all four statuses.
    EXPECT_EQ(row_tooltip(std::nullopt, "F5ZZ", "20 m"),
              "Doppio clic per rispondere / chiamare questa stazione\nDoppio clic per chiamarla");
}

std::vector<ActRow> sample_rows() {
    // One separator and four decodes, each meeting a different filter rule: a CQ, a CQDX without
    // the space, a message to the station and one between others. DL1XX sends the last two, so
    // only the addressee tells them apart.
    return {ActRow{std::string("12:00:00  ·  20 m  ·  FT8")},
            ActRow{sim::Decode{"120000", "CQ F5ZZ JN18", 1, -3, 0.1f, 700.7f, false}},
            ActRow{sim::Decode{"120000", "CQDX IK0ABC JN61", 1, -3, 0.1f, 900.0f, false}},
            ActRow{sim::Decode{"120000", "Q1KMN DL1XX JO40", 1, -3, 0.1f, 1100.0f, false}},
            ActRow{sim::Decode{"120000", "F5ZZ DL1XX -10", 1, -3, 0.1f, 1300.0f, false}}};
}

std::vector<RowRef> refs(const std::vector<ActRow>& rows) {
    std::vector<RowRef> out;
    // Order and count are kept, so the last reference stands for the newest row, the one list_key
    // reads.
    for (const auto& r : rows) out.push_back(RowRef::of(r));
    return out;
}

TEST(DecodeListFollow, KeyOfTheLastRow) {
    auto rows = sample_rows();
    // A decode's key is its label, whole hertz and text; a separator's key is its text. As the key
    // belongs to the last row, it also changes when a new row arrives while old ones are dropped
    // and the count stays equal.
    EXPECT_EQ(list_key(refs(rows)), "120000 1300 F5ZZ DL1XX -10");
    rows.push_back(ActRow{std::string("12:00:15  ·  20 m  ·  FT8")});
    EXPECT_EQ(list_key(refs(rows)), "12:00:15  ·  20 m  ·  FT8");
    EXPECT_EQ(list_key({}), "");
}

TEST(DecodeListFollow, JumpDecision) {
    const double now = 1000.0;
    // The base case would jump on a new key: ten rows, last scrolled 5 s ago, not at the end. Each
    // variant below changes one field, so a wrong answer points to one rule.
    ListScroll away{"old", 10, now - 5.0, 100.0f, false, false, "", 0.0};
    struct Case {
        const char* name;
        std::optional<ListScroll> entry;
        std::string key;
        bool jump;
    };
    ListScroll clicked = away;
    // A click on the button wins even when the last row has not changed, which is why its case
    // uses the old key.
    clicked.jump = true;
    ListScroll recent = away;
    recent.scrolled_at = now - 3.0;
    ListScroll bottom = away;
    bottom.at_bottom = true;
    ListScroll fresh = away;
    fresh.last_key.clear();
    // The pause after scrolling ends somewhere above 3 s and no later than 5 s, so new rows do not
    // pull the list away from an operator who is still reading.
    const std::vector<Case> cases = {
        {"no entry", std::nullopt, "new", false},   {"button clicked", clicked, "old", true},
        {"same last row", away, "old", false},      {"at the end already", bottom, "new", false},
        {"empty list before", fresh, "new", false}, {"scrolled 3 s ago", recent, "new", false},
        {"scrolled 5 s ago", away, "new", true},
    };
    for (const auto& c : cases) EXPECT_EQ(should_jump(c.entry ? &*c.entry : nullptr, c.key, now), c.jump) << c.name;
}

TEST(DecodeListFollow, StickingAndMovementRecords) {
    ListScroll e{"k", 10, 0.0, 100.0f, true, false, "", 0.0};
    // A list with no record yet starts at its end. After that it sticks only if it was at the end
    // and the rows changed.
    EXPECT_TRUE(sticks_to_end(nullptr, "k", 10));
    EXPECT_FALSE(sticks_to_end(&e, "k", 10));
    EXPECT_TRUE(sticks_to_end(&e, "k2", 11));
    e.at_bottom = false;
    EXPECT_FALSE(sticks_to_end(&e, "k2", 11));

    // Same rows, the offset moved: the operator scrolled.
    ListScroll moved = next_scroll(&e, "k", 10, false, {50.0f, 100.0f, 210.0f}, false, 77.0);
    // The three numbers are offset, view height and content height. The offset went from 100 to 50
    // and 50 + 100 = 150 is well short of 210, so this is a scroll away from the end.
    EXPECT_EQ(moved.scrolled_at, 77.0);
    EXPECT_FALSE(moved.at_bottom);
    // Rows changed in the same frame: not recorded.
    EXPECT_EQ(next_scroll(&e, "k2", 11, false, {50.0f, 100.0f, 231.0f}, false, 77.0).scrolled_at, 0.0);
    // A jump: not recorded.
    EXPECT_EQ(next_scroll(&e, "k", 10, true, {110.0f, 100.0f, 210.0f}, false, 77.0).scrolled_at, 0.0);
    // Half a point is no movement.
    EXPECT_EQ(next_scroll(&e, "k", 10, false, {100.4f, 100.0f, 210.0f}, false, 77.0).scrolled_at, 0.0);
    const ListScroll end = next_scroll(&e, "k", 10, false, {108.5f, 100.0f, 210.0f}, true, 77.0);
    // The end is at 210 - 100 = 110, and 108.5 still counts as being there. Without some tolerance
    // a list would stop following over a point or two.
    EXPECT_TRUE(end.at_bottom);
    // The click is stored in the record, where should_jump finds it on the next call. Count and
    // offset are stored too, as the values to compare with next time.
    EXPECT_TRUE(end.jump);
    EXPECT_EQ(end.count, 10u);
    EXPECT_EQ(end.offset, 108.5f);
    EXPECT_TRUE(next_scroll(nullptr, "", 0, false, {0.0f, 300.0f, 0.0f}, false, 1.0).at_bottom);
}

TEST(DecodeListFollow, VisibleRows) {
    // The result is a half-open range of row indices. Ten rows make 210 points in the test above,
    // so 21 each; an end of 11 therefore draws one row to spare.
    EXPECT_EQ(visible_rows(0.0f, 210.0f, 100), std::make_pair(std::size_t{0}, std::size_t{11}));
    // 25 / 21 = 1.19, so drawing begins with row 1 although its top is already out of view.
    EXPECT_EQ(visible_rows(25.0f, 200.0f, 100), std::make_pair(std::size_t{1}, std::size_t{11}));
    EXPECT_EQ(visible_rows(0.0f, 210.0f, 5), std::make_pair(std::size_t{0}, std::size_t{5}));
    // Past the end both limits are held at the row count, which gives an empty range and not an
    // index out of bounds.
    EXPECT_EQ(visible_rows(500.0f, 700.0f, 5), std::make_pair(std::size_t{5}, std::size_t{5}));
}

TEST(BandActivityFilter, CqOnlyAndWorkedHere) {
    const auto rows = sample_rows();
    const std::map<std::string, std::uint8_t> worked = {{"DL1XX", 2}, {"F5ZZ", 1}};
    int asked = 0;
    auto status = [&](std::string_view call) -> std::uint8_t {
        // The counter shows whether the filter looks up a call at all, not only what it makes of
        // the answer.
        ++asked;
        auto it = worked.find(std::string(call));
        return it == worked.end() ? 0 : it->second;
    };
    auto texts = [](const std::vector<RowRef>& kept) {
        std::vector<std::string> out;
        // Separators get a leading bar, so that they cannot be mistaken for a decode with the same
        // text.
        for (const auto& r : kept) out.push_back(r.decode ? r.decode->text : "|" + *r.separator);
        return out;
    };
    // With both switches off every row passes and no status is asked for, which spares the
    // look-ups in the normal case.
    EXPECT_EQ(filter_activity(rows, {false, false, "Q1KMN"}, status).size(), 5u);
    EXPECT_EQ(asked, 0);
    // CQ only also hides the message addressed to the station, and CQDX is not taken for a CQ.
    // Separators stay.
    EXPECT_EQ(texts(filter_activity(rows, {true, false, "Q1KMN"}, status)),
              (std::vector<std::string>{"|12:00:00  ·  20 m  ·  FT8", "CQ F5ZZ JN18"}));
    // DL1XX is worked here: hidden, except while it calls the station.
    EXPECT_EQ(texts(filter_activity(rows, {false, true, "Q1KMN"}, status)),
              (std::vector<std::string>{"|12:00:00  ·  20 m  ·  FT8", "CQ F5ZZ JN18", "CQDX IK0ABC JN61",
                                        "Q1KMN DL1XX JO40"}));
    // The status of the sender decides. DL1XX sends rows[4] and is worked here, so the row goes
    // and the separator stands alone.
    const auto only_cq_worked = filter_activity(std::vector<ActRow>{rows[0], rows[4]}, {false, true, "Q1KMN"}, status);
    EXPECT_TRUE(only_separators(only_cq_worked));
    EXPECT_FALSE(only_separators(refs(rows)));
}

TEST(BandActivityFilter, EmptyTextPrefersTheMissingDevice) {
    // The second argument is false in this call and the next, so the first argument alone makes
    // the missing card win over the missing decoder.
    EXPECT_EQ(activity_empty_text(2, false), "Nessuna scheda audio RX: sceglila sopra il waterfall.");
    EXPECT_EQ(activity_empty_text(1, false), "Decodificatore non trovato: Impostazioni > Audio.");
    EXPECT_EQ(activity_empty_text(0, true), "In ascolto…\nle stazioni compaiono alla fine di ogni periodo.");
}

}  // namespace
}  // namespace kyb_wom::app
