// An independent ADIF reader (the npm package adif-parser-ts, run by node) reads our station log back.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "logbook/log_file.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::logbook {
namespace {

using Fields = std::map<std::string, std::string>;

// The call and locator are expected in every record, the contest only in the contest one, where
// the name "Mio Roundup" comes out upper-cased as CONTEST_ID.
const Station STATION{"Q1KMN", "JN35", contest::Contest::ROUNDUP, "Mio Roundup"};

// The whole map is compared, so a field the writer adds without being listed here fails the test
// just as a missing one does.
struct Case {
    LogEntry entry;
    Fields fields;  // every field the record must carry
};

// The first entry is a plain contact. The other two are copies of it with changes, so whatever
// they do not set, such as the reports and the power, is expected to be the same.
std::vector<Case> cases() {
    LogEntry ft8;
    ft8.call = "QJ5VN";
    ft8.grid = "JO40";
    ft8.mode = "FT8";
    // The log writes the band without the blank, "20m", and the frequency with six decimals:
    // 14.0755 becomes 14.075500.
    ft8.band = "20 m";
    ft8.freq_mhz = 14.0755;
    ft8.time_on = *adif_time("20250312", "101230");
    ft8.time_off = *adif_time("20250312", "101315");
    ft8.rst_sent = "-10";
    ft8.rst_rcvd = "-07";
    ft8.power = "50";

    LogEntry ft4 = ft8;
    ft4.call = "Q2ÄB";
    // ADIF has FT4 as a submode, so the record must carry MODE MFSK and SUBMODE FT4.
    ft4.mode = "FT4";
    ft4.band = "40 m";
    ft4.freq_mhz = 7.0475;
    // The contact ends after midnight: QSO_DATE_OFF must be the 13th while QSO_DATE stays the
    // 12th.
    ft4.time_off = *adif_time("20250313", "000005");
    ft4.name = "Zoë Ångström";
    // A value that looks like a tag. ADIF readers go by the length stated in the field's tag, so a
    // wrong length, easily caused by the accented letters and the euro sign, would split the
    // record here.
    ft4.comment = "più <tag:3> = strano €";
    // The upload state has three forms: true gives Y, false gives N, and the first entry, which
    // never sets it, has no such field.
    ft4.uploaded = true;

    LogEntry roundup = ft8;
    roundup.call = "Q3RU";
    // An empty locator leaves GRIDSQUARE out instead of writing an empty field.
    roundup.grid = "";
    roundup.contest = "ROUNDUP";
    // The sent exchange is written twice: STX_STRING keeps the zeros of "0042", STX holds the
    // number 42.
    roundup.exch_sent = "0042";
    // "OH" is no number, so there is no SRX; it appears as SRX_STRING and as STATE.
    roundup.exch_rcvd = "OH";
    roundup.uploaded = false;

    const Fields station{{"STATION_CALLSIGN", "Q1KMN"}, {"MY_GRIDSQUARE", "JN35"}};
    // Takes its map by value and adds the station fields; insert leaves a key that is already
    // there unchanged.
    auto with_station = [&](Fields f) {
        f.insert(station.begin(), station.end());
        return f;
    };
    return {
        {ft8, with_station({{"CALL", "QJ5VN"},
                            {"GRIDSQUARE", "JO40"},
                            {"MODE", "FT8"},
                            {"BAND", "20m"},
                            {"FREQ", "14.075500"},
                            {"QSO_DATE", "20250312"},
                            {"TIME_ON", "101230"},
                            {"QSO_DATE_OFF", "20250312"},
                            {"TIME_OFF", "101315"},
                            {"RST_SENT", "-10"},
                            {"RST_RCVD", "-07"},
                            {"TX_PWR", "50"}})},
        {ft4, with_station({{"CALL", "Q2ÄB"},
                            {"GRIDSQUARE", "JO40"},
                            {"MODE", "MFSK"},
                            {"SUBMODE", "FT4"},
                            {"BAND", "40m"},
                            {"FREQ", "7.047500"},
                            {"QSO_DATE", "20250312"},
                            {"TIME_ON", "101230"},
                            {"QSO_DATE_OFF", "20250313"},
                            {"TIME_OFF", "000005"},
                            {"RST_SENT", "-10"},
                            {"RST_RCVD", "-07"},
                            {"TX_PWR", "50"},
                            {"NAME", "Zoë Ångström"},
                            {"COMMENT", "più <tag:3> = strano €"},
                            {"APP_KYBWOM_CLOUDLOG", "Y"}})},
        {roundup, with_station({{"CALL", "Q3RU"},
                                {"MODE", "FT8"},
                                {"BAND", "20m"},
                                {"FREQ", "14.075500"},
                                {"QSO_DATE", "20250312"},
                                {"TIME_ON", "101230"},
                                {"QSO_DATE_OFF", "20250312"},
                                {"TIME_OFF", "101315"},
                                {"RST_SENT", "-10"},
                                {"RST_RCVD", "-07"},
                                {"TX_PWR", "50"},
                                {"CONTEST_ID", "MIO ROUNDUP"},
                                {"APP_KYBWOM_CONTEST", "ROUNDUP"},
                                {"STX_STRING", "0042"},
                                {"SRX_STRING", "OH"},
                                {"STX", "42"},
                                {"STATE", "OH"},
                                {"APP_KYBWOM_CLOUDLOG", "N"}})},
    };
}

TEST(AdifPeer, AdifParserTsReadsEveryField) {
    testing::TempHome home;
    const std::filesystem::path peer = std::filesystem::path(KYB_SOURCE_DIR) / "tests/peers/adif";
    // Stops at once with the install hint; otherwise a missing package would only show as a node
    // error.
    ASSERT_TRUE(std::filesystem::exists(peer / "node_modules/adif-parser-ts"))
        << "run scripts/install-deps (npm ci in " << peer << ")";
    auto all = cases();
    std::vector<LogEntry> entries;
    // The order is kept, because the records are matched with the cases by index below.
    for (const auto& c : all) entries.push_back(c.entry);
    auto file = home.root() / "kyb-wom-log.adi";
    ASSERT_TRUE(write_log(file, entries, STATION));

    platform::ProcessSpec spec;
    spec.program = "node";
    spec.args = {(peer / "read.mjs").string(), file.string()};
    // With stderr captured, a failure of the script shows node's own message.
    spec.stderr_mode = platform::Stream::Pipe;
    auto run = platform::run_capture(spec, std::chrono::seconds(30));
    ASSERT_TRUE(run) << run.error();
    // Must hold before parsing: the parser throws when the output is not JSON.
    ASSERT_EQ(run->exit_code, 0) << run->err;
    auto json = nlohmann::json::parse(run->out);

    EXPECT_EQ(json["header"]["ADIF_VER"], "3.1.4");
    EXPECT_EQ(json["header"]["PROGRAMID"], "KYB-WOM");
    // An ASSERT, because the loop indexes both lists by the same counter.
    ASSERT_EQ(json["records"].size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The conversion demands that every value is a JSON string, so numbers such as STX have to
        // arrive as text.
        Fields got = json["records"][i].get<Fields>();
        EXPECT_EQ(got, all[i].fields) << "record " << i;
    }
}

}  // namespace
}  // namespace kyb_wom::logbook
