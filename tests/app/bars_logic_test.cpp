// What the header, the status bar and the receive source selector show.

#include "app/cards/bars_logic.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kyb_wom::app {
namespace {

// Checks the functions that turn program state into the short texts, colours and layout choices of
// the bars. They are called with plain values and no window is drawn: several return a Shown, a
// text with its colour, while header_fit returns which details stay for a given width. LIGHT is a
// global, so the fixture sets it to false before and after each test and no value left in it
// reaches the next one.
struct Bars : ::testing::Test {
    void SetUp() override { LIGHT = false; }
    void TearDown() override { LIGHT = false; }
};

TEST_F(Bars, HeaderTexts) {
    EXPECT_EQ(title_line(""), "stazione digitale  ·  v1.0.19");
    EXPECT_EQ(title_line("RX2"), "istanza RX2  ·  v1.0.19");
    // The radio's own mode appears when the flag is true and the mode is not empty; in the other
    // two cases the badge falls back to USB.
    EXPECT_EQ(band_badge(5, false, "PKTUSB"), "20 m  ·  USB");
    EXPECT_EQ(band_badge(5, true, ""), "20 m  ·  USB");
    EXPECT_EQ(band_badge(0, true, "PKTUSB"), "160 m  ·  PKTUSB");
    EXPECT_EQ(station_text("Q1KMN", "JN35"), "Q1KMN  ·  JN35");
    // 16 December 2026, 12:00 UTC.
    EXPECT_EQ(clock_line(1797422400.0, "controllo orario…"), "UTC · 16 dic · controllo orario…");
}

TEST_F(Bars, ClockBadgeBeforeAnyCheck) {
    EXPECT_EQ(clock_badge_unchecked(0.0f), (Shown{"controllo orario…", MUTED()}));
    // At one decimal 0.04 s would print as +0.0 s, so it counts as no shift.
    EXPECT_EQ(clock_badge_unchecked(0.04f).text, "controllo orario…");
    EXPECT_EQ(clock_badge_unchecked(2.0f), (Shown{"spostato +2.0 s", AMBER()}));
    EXPECT_EQ(clock_badge_unchecked(-0.5f).text, "spostato -0.5 s");
}

TEST_F(Bars, RadioPillTable) {
    cat::CatConfig cfg = cat::CatConfig::defaults();
    cfg.cat_model_name = "Yaesu FT-991A Transceiver";
    cat::CatStatus st;
    EXPECT_EQ(radio_pill(false, cfg, st), (Shown{"Radio", MUTED()}));
    EXPECT_EQ(radio_pill(true, cfg, st), (Shown{"Radio…", AMBER()}));
    st.error = true;
    EXPECT_EQ(radio_pill(true, cfg, st), (Shown{"Radio: errore", RED()}));
    // error stays true from here on, yet the pill turns green: connected takes precedence over
    // error.
    st.connected = true;
    st.transmitting = true;
    // With the default back end the label is the chosen model's name. It keeps 14 characters
    // before the "…", and "Yaesu FT-991A " is 14 with its last blank.
    st.rig_label = "ignored for local hamlib";
    EXPECT_EQ(radio_pill(true, cfg, st), (Shown{"Radio: Yaesu FT-991A …  ·  PTT", GREEN()}));
    st.transmitting = false;
    // For FLRig the label comes from rig_label, cut by the same rule, and falls back to the back
    // end's name when that is empty.
    cfg.cat_backend = cat::Backend::Flrig;
    EXPECT_EQ(radio_pill(true, cfg, st).text, "Radio: ignored for lo…");
    st.rig_label.clear();
    EXPECT_EQ(radio_pill(true, cfg, st).text, "Radio: FLRig");
    cfg.cat_backend = cat::Backend::HamlibNet;
    EXPECT_EQ(radio_label(cfg, st), "rigctld");
    cfg.cat_backend = cat::Backend::Omnirig2;
    EXPECT_EQ(radio_label(cfg, st), "OmniRig 2");
}

TEST_F(Bars, HeaderGivesUpDetailsInOrder) {
    // Needs 1300 at full size; each step saves what the table says, the call has 8 characters of 10 points.
    const HeaderWidths w{1300.0f, 60.0f, 100.0f, 50.0f, 40.0f, 30.0f, 10.0f, 20.0f, 20.0f, 8, 10.0f};
    // f collects the steps, so each expectation also covers the earlier ones. As the savings are
    // taken in order the width needed runs 1300, 1240, 1140, 1090, 1050, 1020, 1010, 990, 970;
    // 1140 into 1140 shows that an exact fit is enough.
    HeaderFit f;
    EXPECT_EQ(header_fit(1400.0f, w), f);
    f.band_padding = 4.0f;
    EXPECT_EQ(header_fit(1250.0f, w), f);
    f.title = false;
    EXPECT_EQ(header_fit(1140.0f, w), f);
    f.station_grid = false;
    EXPECT_EQ(header_fit(1090.0f, w), f);
    f.wide_gaps = false;
    EXPECT_EQ(header_fit(1050.0f, w), f);
    f.mhz = false;
    EXPECT_EQ(header_fit(1020.0f, w), f);
    f.clock_fitted = true;
    EXPECT_EQ(header_fit(1010.0f, w), f);
    f.bands_fitted = true;
    EXPECT_EQ(header_fit(990.0f, w), f);
    f.pill_chars = PILL_SHORT_CHARS;
    EXPECT_EQ(header_fit(970.0f, w), f);
    // 15 points short: two characters cut and one "…" in their place.
    f.call_chars = 5;
    // The whole call takes 80 points and 65 are left for it: five characters and the mark take 60,
    // six and the mark would take 70.
    EXPECT_EQ(header_fit(955.0f, w), f);
    // Now 170 points are missing, more than the call can give: one character is kept and fits
    // reports the failure.
    f.call_chars = 1;
    f.fits = false;
    EXPECT_EQ(header_fit(800.0f, w), f) << "nothing left to give up";
}

// The header of a 1100-point window (1064 inside its margins) with the widths the program's fonts give:
// every pill it can show, the main instance and a named one, a short and a long call.
TEST_F(Bars, HeaderFitsTheSmallestWindowWithEveryPill) {
    struct Pill {
        const char* what;
        float full, cut;  // pill width with the label at 14 and at 4 characters
    };
    // The first three pills have equal widths, so shortening the label gains nothing for them.
    constexpr std::array<Pill, 5> pills{{{"none", 52.0f, 52.0f},
                                         {"connecting", 58.0f, 58.0f},
                                         {"error", 96.0f, 96.0f},
                                         {"connected", 140.0f, 100.0f},
                                         {"longest, transmitting", 219.0f, 150.0f}}};
    for (const Pill& p : pills)
        for (const float title : {139.0f, 230.0f})
            for (const std::size_t call : {std::size_t{5}, std::size_t{10}}) {
                const float call_w = 20.0f + 9.0f * static_cast<float>(call);
                HeaderWidths w;
                // 1378 is the width without a pill, for a 139-point title and a 65-point call of 5
                // characters; the other terms add what each case has beyond that. The widest case
                // needs 1378 + 219 + 91 + 45 = 1733. The savings below come to 637 and leave 1096,
                // 32 too many, so the call must shrink as well: five characters and "…" instead of
                // ten free 36.
                w.fixed = 1378.0f + p.full + (title - 139.0f) + (call_w - 65.0f);
                w.band_saving = 86.0f;
                // The saving grows with the title, so once the title is dropped the long one costs
                // no more than the short one.
                w.title_saving = title + 8.0f;
                w.station_saving = 72.0f;
                w.gaps_saving = 92.0f;
                w.mhz_saving = 0.0f;
                w.clock_saving = 9.0f;
                w.bands_saving = 71.0f;
                w.pill_saving = p.full - p.cut;
                w.call_chars = call;
                w.call_char_width = 9.0f;
                EXPECT_TRUE(header_fit(1064.0f, w).fits) << p.what << ", title " << title << ", call of " << call;
            }
}

TEST_F(Bars, SourceStateTable) {
    const std::string dev = "USB Audio CODEC analog stereo input";
    EXPECT_EQ(source_state(0, nullptr, false, 0.0), (Shown{"Banda simulata · decodifiche FINTE di prova", VIOLET()}));
    EXPECT_EQ(source_state(1, nullptr, true, 0.0), (Shown{"Scheda audio", GREEN()}));
    EXPECT_EQ(source_state(1, &dev, false, 0.0).text, "RX: USB Audio CODEC anal…  ·  decodifica non disponibile");
    // A decode time of 0.0 means there is none to show yet; 1.26 is rounded to 1.3. Device names
    // keep 20 characters before the "…".
    EXPECT_EQ(source_state(1, &dev, true, 0.0).text, "RX: USB Audio CODEC anal…  ·  decodifica reale");
    EXPECT_EQ(source_state(1, &dev, true, 1.26).text, "RX: USB Audio CODEC anal…  ·  decodifica 1.3 s");
    EXPECT_EQ(source_state(2, nullptr, true, 0.0),
              (Shown{"Nessuna scheda audio RX: sceglila sopra il waterfall", RED()}));
    // A stream that stopped by itself, while its device is tried again.
    EXPECT_EQ(lost_stream("RX", dev), (Shown{"RX: USB Audio CODEC anal…  ·  flusso interrotto, riprovo", RED()}));
    EXPECT_EQ(lost_stream("TX", "kyb_tx").text, "TX: kyb_tx  ·  flusso interrotto, riprovo");
}

TEST_F(Bars, LevelMeterThresholds) {
    // The expected values follow (db + 60) / 60, clamped to 0 and 1: -3 gives 57 / 60 = 0.95, and
    // 0.95 * 110 = 104.5.
    const Meter loud = level_meter(-3.0f);
    EXPECT_FLOAT_EQ(loud.fraction * 110.0f, 104.5f);
    EXPECT_EQ(loud.color, RED());
    // -10 gives 0.83. Amber starts above 0.75, since 0.75 itself is still green.
    EXPECT_EQ(level_meter(-10.0f).color, AMBER());
    EXPECT_EQ(level_meter(-15.0f).color, GREEN());  // exactly 0.75
    EXPECT_EQ(level_meter(-90.0f).fraction, 0.0f);
    EXPECT_EQ(level_meter(5.0f).fraction, 1.0f);
    EXPECT_EQ(db_text(-90.0f), "-90 dB");
    // -0.4 rounds to negative zero, which ordinary number formatting writes as "-0"; the text must
    // not carry that sign.
    for (float zero : {-0.4f, -0.0f, 0.0f, 0.3f}) EXPECT_EQ(db_text(zero), "0 dB") << zero;
    EXPECT_EQ(db_text(-0.6f), "-1 dB");
    EXPECT_EQ(gain_tooltip(6.0f), "Guadagno RX: +6.0 dB  (porta il livello verso -30 dB, mai nel rosso)");
    EXPECT_EQ(tx_level_tooltip(-10.0f), "Livello audio verso la radio: -10.0 dB");
}

TEST_F(Bars, LogSummaryAndPsk) {
    std::vector<LogEntry> log;
    EXPECT_EQ(log_summary(log), "QSO registrati: 0  ·  nessun QSO");
    LogEntry e;
    e.call = "f5zz";
    e.band = "20 m";
    log.push_back(e);
    EXPECT_EQ(log_summary(log), "QSO registrati: 1  ·  ultimo: F5ZZ (20 m)");
    // An error hides the count, although 12 spots are passed in.
    EXPECT_EQ(psk_item(true, 12), (Shown{"PSK Reporter: errore", RED()}));
    EXPECT_EQ(psk_item(false, 12), (Shown{"PSK Reporter: 12 spot", GREEN()}));
    EXPECT_EQ(psk_tooltip(3), "3 in attesa del prossimo invio");
}

TEST_F(Bars, SourceSelectorFace) {
    EXPECT_EQ(source_face(0, std::nullopt), "Banda simulata (prova)");
    EXPECT_EQ(source_face(1, std::nullopt), "Scheda audio predefinita");
    // A network source is one string, VBAN:port:stream, shown in words. The face keeps 26
    // characters, so the port number is cut off here.
    EXPECT_EQ(source_face(1, std::string("VBAN:6980:Stream1")), "Rete VBAN \"Stream1\" (porta…");
    EXPECT_EQ(source_face(1, std::string("Mic")), "Mic");
    // Source 2 asks for a choice even when a device name is passed.
    EXPECT_EQ(source_face(2, std::string("Mic")), "Scegli la scheda audio");
    // The width is part of the id, so the selector drawn at two widths has two ids.
    EXPECT_EQ(source_combo_id(220.0f), "source220");
    EXPECT_EQ(source_combo_id(420.0f), "source420");
}

}  // namespace
}  // namespace kyb_wom::app
