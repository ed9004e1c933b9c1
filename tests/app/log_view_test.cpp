// What the log table and the confirm-before-logging window show and decide, without a window.

#include "app/cards/log_view.hpp"

#include <gtest/gtest.h>

namespace kyb_wom::app {
namespace {

// The shared starting point: each test changes its own copy. It has no exchange, no upload state
// and no numeric times, so a test that needs one of these must set it.
LogEntry entry() {
    LogEntry e;
    e.time_text = "16/12/2026 23:59";
    e.call = "DL1ABC";
    e.grid = "JO62";
    e.band = "20 m";
    e.mode = "FT8";
    e.freq_mhz = 14.0755;
    e.rst_sent = "-08";
    e.rst_rcvd = "-12";
    return e;
}

// The country is not stored in the entry: "Germania" is worked out from the call DL1ABC. With no
// exchange set, the two report cells hold the bare reports.
TEST(LogTableView, CellsOfAnOrdinaryEntry) {
    LIGHT = false;
    const LogRow row = log_row(entry());
    const std::vector<std::string> texts = {"16/12/2026 23:59", "DL1ABC", "JO62", "20 m", "FT8", "-08", "-12",
                                            "Germania",         "-"};
    // The palette functions read LIGHT when called, so these expected colours must be taken under
    // the same look as the row.
    const std::vector<Color> colors = {MUTED(), ACCENT(), TEXT(), TEXT(), TEXT(), TEXT(), TEXT(), MUTED(), MUTED()};
    // Both lists are indexed up to LOG_COLUMNS, so a new column needs an entry in each of them.
    for (std::size_t i = 0; i < LOG_COLUMNS; ++i) {
        EXPECT_EQ(row.cells[i].text, texts[i]) << LOG_COLUMN_TITLES[i];
        EXPECT_EQ(row.cells[i].color, colors[i]) << LOG_COLUMN_TITLES[i];
    }
    // The row text leaves out the upload state.
    EXPECT_EQ(row.text, "16/12/2026 23:59  DL1ABC  JO62  20 m  FT8  -08  -12  Germania");
}

// A call with no known country shows "?", while a missing locator leaves its cell empty. The
// exchange is cut at its last blank: "0112 JO40QC" becomes "0112", but "JO40QC" has no blank and
// stays.
TEST(LogTableView, EdgeCellsOfTheSpecialEntries) {
    LogEntry e = entry();
    e.grid.clear();
    e.call = "QF2RTW";
    e.exch_sent = "0112 JO40QC";
    e.exch_rcvd = "JO40QC";
    const LogRow row = log_row(e);
    EXPECT_EQ(row.cells[2].text, "");
    EXPECT_EQ(row.cells[7].text, "?");
    EXPECT_EQ(row.cells[5].text, "-08 0112");    // the locator after the last blank has its own column
    EXPECT_EQ(row.cells[6].text, "-12 JO40QC");  // a lone locator is shown whole
    // The empty locator still takes its place in the joined text: two separators of two blanks
    // each make the four blanks after the call.
    EXPECT_EQ(row.text, "16/12/2026 23:59  QF2RTW    20 m  FT8  -08 0112  -12 JO40QC  ?");
}

// The upload state has three values: true is sent, false is failed, and unset means there is no
// result to show.
TEST(LogTableView, UploadStateColumn) {
    LIGHT = false;
    LogEntry e = entry();
    e.uploaded = true;
    EXPECT_EQ(log_row(e).cells[8], (LogCell{"inviato", GREEN()}));
    e.uploaded = false;
    EXPECT_EQ(log_row(e).cells[8], (LogCell{"errore", RED()}));
    e.uploaded.reset();
    EXPECT_EQ(log_row(e).cells[8], (LogCell{"-", MUTED()}));
}

// The row text and the ADIF record are handed in by the caller and passed on unchanged. Without a
// locator the later choices move up by one, so a position in the menu has no fixed meaning.
TEST(LogTableView, RowMenuOffersTheLocatorOnlyWhenThereIsOne) {
    const LogEntry e = entry();
    const auto menu = log_row_menu(e, "the row", "<CALL:6>DL1ABC <EOR>");
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0], (CopyChoice{"Copia nominativo   DL1ABC", "DL1ABC"}));
    EXPECT_EQ(menu[1], (CopyChoice{"Copia locatore   JO62", "JO62"}));
    EXPECT_EQ(menu[2], (CopyChoice{"Copia tutta la riga", "the row"}));
    EXPECT_EQ(menu[3], (CopyChoice{"Copia il QSO in formato ADIF", "<CALL:6>DL1ABC <EOR>"}));
    LogEntry no_grid = e;
    no_grid.grid.clear();
    const auto short_menu = log_row_menu(no_grid, "r", "a");
    ASSERT_EQ(short_menu.size(), 3u);
    EXPECT_EQ(short_menu[1].label, "Copia tutta la riga");
}

TEST(ConfirmView, SummaryAndTimesShowTheStartDateOnly) {
    LogEntry e = entry();
    e.time_on = 1797465490.0;   // 16/12/2026 23:58:10 UTC
    e.time_off = 1797465760.0;  // 17/12/2026 00:02:40 UTC
    EXPECT_EQ(confirm_summary(e), "20 m  ·  FT8  ·  14.075 500 MHz");
    EXPECT_EQ(confirm_times(e), "16/12/2026  dalle 23:58:10 alle 00:02:40 UTC");
}

// The contest key is matched exactly, case included: "EU-VHF" has the exchange rows and "eu-vhf"
// does not. An empty or unknown key gets the seven plain fields, and the two exchange rows bring
// them to nine.
TEST(ConfirmView, ExchangeRowsOnlyForContestsWithAnExchangeOfTheirOwn) {
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"", false},         {"WW-DIGI", false}, {"ARRL-DIGI", false}, {"NA-VHF", false},  {"ROUNDUP", true},
        {"FIELD-DAY", true}, {"EU-VHF", true},   {"eu-vhf", false},    {"NESSUNO", false},
    };
    for (const auto& [key, shown] : cases) {
        EXPECT_EQ(shows_exchange_rows(key), shown) << key;
        EXPECT_EQ(confirm_fields(key).size(), shown ? 9u : 7u) << key;
    }
}

TEST(ConfirmView, FieldsInOrderWithTheirFontsAndWidths) {
    const auto fields = confirm_fields("EU-VHF");
    const std::vector<std::string_view> labels = {
        "Nominativo",  "Locatore", "Rapporto inviato", "Rapporto ricevuto", "Scambio inviato", "Scambio ricevuto",
        "Potenza (W)", "Nome",     "Commento"};
    const std::vector<float> widths = {200, 100, 80, 80, 150, 150, 80, 260, 260};
    // A wrong count must end the test here, because the loop and the fixed positions below index
    // into the list.
    ASSERT_EQ(fields.size(), labels.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].label, labels[i]);
        EXPECT_EQ(fields[i].width, widths[i]) << labels[i];
        EXPECT_EQ(fields[i].font_size, i == 0 ? 18.0f : 15.0f) << labels[i];
    }
    LogEntry e;
    e.exch_rcvd = "0012 JN45AB";
    // The field's text is a pointer to a member of LogEntry, so one list of fields serves any
    // entry. Positions 4 and 5 are the exchange rows, present only for such a contest.
    EXPECT_EQ(e.*fields[5].text, "0012 JN45AB");
    // Comparing addresses shows that the field leads to the entry's own string, not to a copy, so
    // an edit through it lands in the entry.
    EXPECT_EQ(&(e.*fields[6].text), &e.power);
}

// The arguments are the save click, the discard click and whether the window is still open. A
// window closed without a click discards the entry; open and with no click, it keeps it for the
// next frame.
TEST(ConfirmView, OutcomeOfTheClicks) {
    EXPECT_EQ(confirm_outcome(true, false, true), ConfirmOutcome::Save);
    EXPECT_EQ(confirm_outcome(false, true, true), ConfirmOutcome::Discard);
    EXPECT_EQ(confirm_outcome(false, false, false), ConfirmOutcome::Discard);  // the close button
    EXPECT_EQ(confirm_outcome(false, false, true), ConfirmOutcome::Keep);
}

}  // namespace
}  // namespace kyb_wom::app
