/*
 * Tests the way of a QSO between a LogEntry and ADIF text in both directions. adif_record() writes
 * an entry with the station's data; parse_adif() splits text into tag maps and entry_from_record()
 * turns a map back into an entry. log_entries() goes from text to entries directly, so the
 * two-step path serves as the reference for it, on odd tags as well as on long logs. Lengths in
 * tags count bytes, which is why many cases use non-ASCII names.
 */
#include "logbook/adif.hpp"

#include <gtest/gtest.h>

#include "logbook/log_file.hpp"
#include "support/busy_log.hpp"

namespace kyb_wom::logbook {
namespace {

const Station STATION{"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""};

LogEntry example() {
    LogEntry e;
    e.call = "QJ5VN";
    e.grid = "JO40";
    e.mode = "FT4";
    e.band = "20 m";
    e.freq_mhz = 14.0815;
    e.time_on = *adif_time("20250312", "101230");
    e.time_off = *adif_time("20250312", "101315");
    e.rst_sent = "-10";
    e.rst_rcvd = "-07";
    e.power = "50";
    e.uploaded = true;
    // Reading a record derives this text from the end time too, so it must be set here for the
    // round trip to compare equal.
    e.time_text = display_time(e.time_off);
    return e;
}

TEST(AdifRecord, TypicalRecordByteForByte) {
    // FT4 is written as a submode of MFSK, the blank in "20 m" is dropped and the frequency gets
    // six decimals.
    EXPECT_EQ(adif_record(example(), STATION),
              "<CALL:5>QJ5VN <GRIDSQUARE:4>JO40 <MODE:4>MFSK <SUBMODE:3>FT4 <BAND:3>20m <FREQ:9>14.081500 "
              "<QSO_DATE:8>20250312 <TIME_ON:6>101230 <QSO_DATE_OFF:8>20250312 <TIME_OFF:6>101315 "
              "<RST_SENT:3>-10 <RST_RCVD:3>-07 <TX_PWR:2>50 <APP_KYBWOM_CLOUDLOG:1>Y "
              "<STATION_CALLSIGN:5>Q1KMN <MY_GRIDSQUARE:4>JN35 <EOR>");
    EXPECT_EQ(example().time_text, "12/03/2025 10:13");
}

TEST(AdifRecord, FieldRules) {
    auto contains = [](const std::string& r, const std::string& part) { return r.find(part) != std::string::npos; };
    LogEntry e = example();
    e.mode = "FT8";
    e.uploaded = std::nullopt;
    e.name = "Zoë";
    e.freq_mhz = 0.0;
    e.band = "";
    std::string r = adif_record(e, STATION);
    // The unit is always written once: an empty band leaves just "m", and "6 m m" below becomes
    // "6m".
    EXPECT_TRUE(contains(r, "<MODE:3>FT8 <BAND:1>m <FREQ:8>0.000000 "));
    EXPECT_FALSE(contains(r, "SUBMODE"));
    EXPECT_FALSE(contains(r, "APP_KYBWOM_CLOUDLOG"));
    // "Zoë" has three characters but four bytes in UTF-8, and the length is the byte count.
    EXPECT_TRUE(contains(r, "<NAME:4>Zoë "));
    // The upload mark has three states: no value writes no field, false writes N and true writes
    // Y.
    e.uploaded = false;
    e.band = "6 m m";
    r = adif_record(e, STATION);
    EXPECT_TRUE(contains(r, "<APP_KYBWOM_CLOUDLOG:1>N "));
    EXPECT_TRUE(contains(r, "<BAND:2>6m "));
    e.time_on = 1e300;  // beyond the calendar: no date fields
    r = adif_record(e, STATION);
    EXPECT_FALSE(contains(r, "<QSO_DATE:"));
    EXPECT_FALSE(contains(r, "<TIME_ON:"));
    EXPECT_TRUE(contains(r, "<QSO_DATE_OFF:8>20250312 "));
}

TEST(AdifRecord, ContestBlock) {
    // Serial numbers lose their sign and leading zeros, so "+007" gives 7, while "-7" gives no
    // field. They must fit 32 bits: 4294967295 is written and 4294967296 is left out. A number
    // before the state, as in "12 OH", makes the exchange a serial and no STATE is written.
    // Contest names are case-sensitive, so "eu-vhf" yields no contest fields at all.
    struct Case {
        const char* contest;
        const char* sent;
        const char* rcvd;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"ROUNDUP", "0042", "OH", {"<STX:2>42 ", "<STATE:2>OH ", "<APP_KYBWOM_CONTEST:7>ROUNDUP "}, {"<SRX:"}},
        {"ROUNDUP", "0042", "12 OH", {"<SRX:2>12 "}, {"<STATE:"}},
        {"FIELD-DAY",
         "1D DX",
         "2A EMA",
         {"<CONTEST_ID:14>ARRL-FIELD-DAY ", "<CLASS:2>2A ", "<ARRL_SECT:3>EMA ", "<SRX_STRING:6>2A EMA "},
         {"<STX:"}},
        {"FIELD-DAY", "1D DX", "2A", {"<SRX_STRING:2>2A "}, {"<CLASS:", "<ARRL_SECT:"}},
        {"EU-VHF", "+007 JN45", "-7 JN45", {"<STX:1>7 "}, {"<SRX:"}},
        {"EU-VHF", "4294967296 JN45", "4294967295 JN45", {"<SRX:10>4294967295 "}, {"<STX:"}},
        {"eu-vhf", "001", "002", {}, {"CONTEST", "STX", "SRX"}},
        {"WW-DIGI", "JN35", "JO40", {"<CONTEST_ID:13>MY CONTEST 25 "}, {"<STX:"}},
    };
    for (const auto& c : cases) {
        LogEntry e = example();
        e.contest = c.contest;
        e.exch_sent = c.sent;
        e.exch_rcvd = c.rcvd;
        Station station = STATION;
        // The typed name is trimmed and upper-cased to "MY CONTEST 25", 13 bytes, but counts only
        // for the station's own contest, WW-DIGI. The FIELD-DAY rows keep their standard name.
        station.contest_name = "  my contest 25 ";
        std::string r = adif_record(e, station);
        for (const auto& p : c.present) EXPECT_NE(r.find(p), std::string::npos) << c.contest << " " << p << "\n" << r;
        for (const auto& a : c.absent) EXPECT_EQ(r.find(a), std::string::npos) << c.contest << " " << a << "\n" << r;
    }
    // Another contest than the one set: the default name for the QSO's time.
    LogEntry e = example();
    e.contest = "ARRL-DIGI";
    Station station = STATION;
    station.contest_name = "typed";
    std::string r = adif_record(e, station);
    std::string name = contest::Contest(contest::Contest::ARRL_DIGI).default_name(e.time_off);
    EXPECT_NE(r.find("<CONTEST_ID:" + std::to_string(name.size()) + ">" + name + " "), std::string::npos) << r;
}

TEST(AdifParse, RecordsTagsAndLengths) {
    auto records = parse_adif(
        "header <ADIF_VER:5>3.1.4 <eoh>\n"
        "<call:5:S>q1abc <Name:4>Zoë <BAD:x>zz <BARE> <FREQ:9>14.074000 <eor>\n"
        "<CALL:3>Q2B <EOR:3>\n"
        "<EOR>\n"
        "<CALL:4>LOST ");
    // Everything up to <eoh> is header. The lone <EOR> closes nothing and adds no record, and the
    // last call is lost because no <EOR> follows it.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at("CALL"), "q1abc");
    EXPECT_EQ(records[0].at("NAME"), "Zoë");
    EXPECT_EQ(records[0].at("FREQ"), "14.074000");
    EXPECT_EQ(records[0].count("BAD"), 0u);
    EXPECT_EQ(records[0].count("ADIF_VER"), 0u);
    EXPECT_EQ(records[1].at("CALL"), "Q2B");
}

TEST(AdifParse, CutCharactersInvalidBytesAndMissingEoh) {
    auto cut = parse_adif("<NAME:3>Zoë <CALL:2>AB <EOR>");
    ASSERT_EQ(cut.size(), 1u);
    // Three bytes end in the middle of "ë"; the half character is dropped, and the search for the
    // next "<" skips the byte left over.
    EXPECT_EQ(cut[0].at("NAME"), "Zo");
    EXPECT_EQ(cut[0].at("CALL"), "AB");

    // One invalid byte inside a value does not move the fields after it.
    auto bad = parse_adif("<NAME:4>Zo\xff\xfe <CALL:5>Q1ABC <EOR>");
    ASSERT_EQ(bad.size(), 1u);
    // Each bad byte becomes U+FFFD, three bytes long, so the value grows from 4 to 8 bytes. The
    // length must therefore be applied to the raw text before the replacement.
    EXPECT_EQ(bad[0].at("NAME"), "Zo\uFFFD\uFFFD");
    EXPECT_EQ(bad[0].at("CALL"), "Q1ABC");

    auto noheader = parse_adif("<ADIF_VER:5>3.1.4 <CALL:2>AB <EOR>");
    ASSERT_EQ(noheader.size(), 1u);
    // Without <EOH> there is no header to skip, so its tags land in the first record.
    EXPECT_EQ(noheader[0].at("ADIF_VER"), "3.1.4");

    auto overlong = parse_adif("<CALL:99>AB");
    EXPECT_TRUE(overlong.empty());
    EXPECT_TRUE(parse_adif("<CALL:2>AB <EOR").empty());
    EXPECT_TRUE(parse_adif("").empty());
}

TEST(AdifTime, Forms) {
    // The epoch itself is a valid time of 0.0, so failure has to be told by the missing value and
    // not by zero.
    EXPECT_EQ(adif_time("19700101", "000000"), 0.0);
    EXPECT_EQ(adif_time("20250312", "1012"), *adif_time("20250312", "101200"));
    EXPECT_EQ(adif_time("20000229", "235959"), 951868799.0);
    EXPECT_FALSE(adif_time("20250231", "101200"));
    // 1900 was not a leap year but 2000 was, as the case above shows.
    EXPECT_FALSE(adif_time("19000229", "101200"));
    EXPECT_FALSE(adif_time("", ""));
    EXPECT_FALSE(adif_time("2025031a", "101200"));
    EXPECT_FALSE(adif_time("20250312", "246000"));
    EXPECT_FALSE(adif_time("20250312", "10 12"));
    EXPECT_FALSE(adif_time("20251312", "101200"));
}

TEST(AdifEntry, RecordReadBack) {
    // SUBMODE wins over MODE, and the missing end time is taken from the start. A lower-case "y"
    // is not accepted as an upload mark and leaves it unset.
    Record r{{"CALL", "q1abc"},        {"BAND", "20M"},     {"MODE", "MFSK"},   {"SUBMODE", "FT2"},
             {"QSO_DATE", "20250312"}, {"TIME_ON", "1012"}, {"FREQ", "14.074"}, {"APP_KYBWOM_CLOUDLOG", "y"}};
    auto e = entry_from_record(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->call, "Q1ABC");
    EXPECT_EQ(e->band, "20 m");
    EXPECT_EQ(e->mode, "FT2");
    EXPECT_EQ(e->time_off, e->time_on);
    EXPECT_EQ(e->time_text, "12/03/2025 10:12");
    EXPECT_EQ(e->freq_mhz, 14.074);
    EXPECT_EQ(e->uploaded, std::nullopt);
    EXPECT_FALSE(entry_from_record({{"CALL", ""}}));
    // A call alone is enough for an entry; the other fields fall back to defaults, and an
    // unreadable frequency becomes 0.
    auto bare = entry_from_record({{"CALL", "X"}, {"FREQ", "abc"}});
    EXPECT_EQ(bare->band, " m");
    EXPECT_EQ(bare->mode, "FT8");
    EXPECT_EQ(bare->time_on, 0.0);
    EXPECT_EQ(bare->freq_mhz, 0.0);

    LogEntry full = example();
    full.contest = "FIELD-DAY";
    full.exch_sent = "1D DX";
    full.exch_rcvd = "2A EMA";
    full.name = "Zoë";
    full.comment = "Fox";
    full.uploaded = false;
    auto records = parse_adif(adif_record(full, STATION));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(*entry_from_record(records[0]), full);
}

}  // namespace
}  // namespace kyb_wom::logbook

namespace kyb_wom::logbook {
namespace {

// The station log is read in one pass without building records; it must give exactly what the generic
// reader and the record mapping give, also on the texts where the two could part.
TEST(AdifEntry, OnePassReadAgreesWithTheRecords) {
    const std::string typical = adif_record(example(), STATION);
    const std::vector<std::string> texts = {
        std::string("KYB-WOM log\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KYB-WOM <EOH>\n") + typical + "\n" + typical + "\n",
        "<eoh><call:5>qj5vn <band:3>40M <mode:3>FT4 <eor>",            // lower-case tags and call
        "<CALL :5:S>Q1ABC < NAME:4>Zo\xc3\xab <EOR>",                  // type indicator, blanks in names
        "<NAME:3>Zo\xc3\xab <CALL:2>AB <EOR>",                         // a length that cuts a character
        "<NAME:4>Zo\xff\xfe <CALL:5>Q1ABC <COMMENT:2>\xc3\x28 <EOR>",  // invalid bytes
        "<CALL:2>AB <CALL:2>CD <QSO_DATE:8>20250312 <TIME_ON:4>1012 <EOR><CALL:0> <EOR><EOR>",
        "<CALL:2>AB <FREQ:x>14 <FREQ:+4>14.1 <EOR><CALL:2>CD",  // bad length, unclosed record
        "<CALL:2>AB <APP_KYBWOM_CLOUDLOG:1>N <EOR><CALL:2>EF <EOR",
        "<\xc2\xa0"
        "CALL:2>AB <EOR>",  // a name trimmed of a non-ASCII blank
    };
    for (const std::string& text : texts) {
        std::vector<LogEntry> expected;
        for (const Record& r : parse_adif(text))
            if (auto e = entry_from_record(r)) expected.push_back(std::move(*e));
        // A difference here means that log_entries() has drifted from the two-step path; a change
        // to either reader must be matched in the other.
        EXPECT_EQ(log_entries(text), expected) << text;
    }
}

}  // namespace
}  // namespace kyb_wom::logbook

namespace kyb_wom::logbook {
namespace {

std::vector<std::string> calls_of(const std::vector<LogEntry>& entries) {
    std::vector<std::string> calls;
    for (const LogEntry& e : entries) calls.push_back(e.call);
    return calls;
}

// Tags written by other programs: blanks, case, signs and leading zeros in names and lengths.
TEST(AdifEntry, TagForms) {
    struct Case {
        std::string text;
        std::vector<std::string> calls;
    };
    // Blanks, leading zeros and a plus sign are accepted in a length; a minus sign, trailing
    // letters, an empty length and a number beyond 64 bits are not. 18446744073709551615 is the
    // largest 64-bit value: it parses, but adding it to a position would wrap around, so it must
    // count as running past the end.
    const std::vector<Case> cases = {
        {"<CALL:2>AB <EOR ><CALL:2>CD < eor>", {"AB", "CD"}},
        {"<CALL:2>AB <\xc2\xa0"
         "EOR><CALL:2>CD <eor:0>",
         {"AB", "CD"}},                                     // a non-ASCII blank, a length on EOR
        {"<CALL:2>AB <EORX><EO><CALL:2>CD <EOR>", {"CD"}},  // no end of record but the last
        {"<CALL: 2>AB <EOR><CALL:02>CD <EOR><CALL:+2>EF <EOR><CALL:2 >GH <EOR>", {"AB", "CD", "EF", "GH"}},
        {"<CALL:\xc2\xa0"
         "2>AB <EOR>",
         {"AB"}},
        {"<CALL:-2>AB <EOR><CALL:2x>CD <EOR><CALL:>EF <EOR><CALL:99999999999999999999>GH <EOR>", {}},
        {"<CALL:0000000000000000002>AB <EOR><CALL:2:S>CD <EOR>", {"AB", "CD"}},
        {"<CALL:2>AB <EOR> <CALL:18446744073709551615>CD <EOR>", {"AB"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calls_of(log_entries(c.text)), c.calls) << c.text;
        std::vector<std::string> records;
        for (const Record& r : parse_adif(c.text))
            if (auto it = r.find("CALL"); it != r.end()) records.push_back(it->second);
        EXPECT_EQ(records, c.calls) << c.text;
    }
}

// A long log is read in pieces side by side; what it gives must not depend on that.
TEST(AdifEntry, ALongLogReadsAsItsRecords) {
    const auto log = kyb_wom::testing::busy_log(30'000);
    std::string text(HEADER);
    for (const LogEntry& e : log) text += adif_record(e, STATION) + "\n";
    std::vector<LogEntry> expected;
    // Every generated entry needs a call, since the result is dereferenced unchecked.
    for (const Record& r : parse_adif(text)) expected.push_back(*entry_from_record(r));
    ASSERT_EQ(expected.size(), log.size());
    // Confirms that the generated log holds multi-byte text, without which byte and character
    // counts would agree.
    EXPECT_EQ(expected[3].name, "Zoë");
    EXPECT_EQ(log_entries(text), expected);

    // Comments that hold whole records of their own: where the log is cut into pieces, "<EOR>" can stand
    // inside a value, and nothing of such a value may become an entry.
    std::string tricky(HEADER);
    std::vector<std::string> calls;
    for (int i = 0; i < 50'000; ++i) {
        const std::string fake = "<CALL:4>FAKE <EOR><CALL:4>FAKE <EOR>";
        const std::string call = "Q" + std::to_string(i);
        tricky += "<CALL:" + std::to_string(call.size()) + ">" + call + " <COMMENT:" + std::to_string(fake.size()) +
                  ">" + fake + " <NAME:5>José <EOR>\n";
        calls.push_back(call);
    }
    // A record with a five-digit number takes 84 bytes, so 50,000 of them come to about 4.2
    // million. Shrinking the loop could leave the text too short to be cut into pieces.
    ASSERT_GT(tricky.size(), 4'000'000u);
    const auto read = log_entries(tricky);
    EXPECT_EQ(calls_of(read), calls);
    // Stops here on an empty result, because back() on an empty vector is undefined.
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().comment, "<CALL:4>FAKE <EOR><CALL:4>FAKE <EOR>");
}

}  // namespace
}  // namespace kyb_wom::logbook
