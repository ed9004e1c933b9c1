/*
 * Drives a LogWriter, which keeps its own copy of a log and saves it to a file in the background.
 * A test sends changes with request(), which returns a running number, and keeps a list of the
 * entries it expects. After wait_idle(), or after the writer's end, the file's text must equal
 * log_text() for that list. The outcome of a save comes back as a SaveReport, which drain()
 * collects.
 */
#include "logbook/log_writer.hpp"

#include <gtest/gtest.h>

#include "logbook/log_file.hpp"
#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::logbook {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::ScratchDir;

const Station STATION{"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""};

// Entries start a minute apart and last 45 s, so each n gives its own call and times: qso(2) is
// Q2AB, on at 1741774470 and off at 1741774515. The shown time is made from the end, not the
// start.
LogEntry qso(int n) {
    LogEntry e;
    e.call = "Q" + std::to_string(n) + "AB";
    e.mode = "FT8";
    e.band = "20 m";
    e.time_on = 1741774350 + n * 60;
    e.time_off = e.time_on + 45;
    e.time_text = display_time(e.time_off);
    return e;
}

// Takes what has already arrived and stops at the first empty try_recv(), without waiting. Called
// before wait_idle() it could miss reports of saves still running.
std::vector<SaveReport> drain(LogWriter& writer) {
    std::vector<SaveReport> out;
    while (auto r = writer.reports().try_recv()) out.push_back(std::move(*r));
    return out;
}

TEST(LogWriter, AppliesTheChangesInOrderAndWritesTheNewestState) {
    ScratchDir dir;
    const auto file = dir / "kyb-wom-log.adi";
    std::vector<LogEntry> log = {qso(1), qso(2)};
    LogWriter writer(log);  // the file holds these already: nothing is written until asked

    log.push_back(qso(3));
    // Requests are numbered from 1, and one that changes nothing still takes a number.
    EXPECT_EQ(writer.request(Append{{qso(3)}}, STATION, file), 1u);
    log[0].name = "Zoë";
    EXPECT_EQ(writer.request(SetEntry{0, log[0]}, STATION, file), 2u);
    Station renamed = STATION;
    renamed.my_call = "Q7NEW";  // the station values of the newest request go into every record
    EXPECT_EQ(writer.request(SetEntry{99, qso(99)}, renamed, file), 3u) << "an index past the end changes nothing";
    ASSERT_TRUE(writer.wait_idle(10s));
    EXPECT_EQ(read_text(file), log_text(log, renamed));
    // Saves may have been merged, so the number of reports is open. Only the last one is sure to
    // name the newest request.
    auto reports = drain(writer);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().request, 3u);
    EXPECT_FALSE(reports.back().error);

    log = {qso(7)};
    writer.request(ReplaceAll{log}, STATION, file);
    ASSERT_TRUE(writer.wait_idle(10s));
    EXPECT_EQ(read_log_file(file).entries, log);
}

TEST(LogWriter, SavesThatPileUpCollapseIntoFewWrites) {
    ScratchDir dir;
    const auto file = dir / "kyb-wom-log.adi";
    std::vector<LogEntry> log;
    for (int i = 0; i < 20000; ++i) log.push_back(qso(i));
    LogWriter writer(log);
    constexpr int N = 50;
    for (int i = 0; i < N; ++i) {
        // Numbers from 100000 up stay clear of the 0 to 19999 already in the log.
        log.push_back(qso(100000 + i));
        writer.request(Append{{log.back()}}, STATION, file);
    }
    ASSERT_TRUE(writer.wait_idle(30s));
    auto reports = drain(writer);
    ASSERT_FALSE(reports.empty());
    // Each write takes milliseconds, the requests microseconds: they cannot each have had a write of their own.
    EXPECT_LT(reports.size(), static_cast<std::size_t>(N));
    EXPECT_EQ(reports.back().request, static_cast<std::uint64_t>(N));
    EXPECT_EQ(read_text(file), log_text(log, STATION));
}

TEST(LogWriter, FailuresAreReportedAndTheNextSaveWritesEverything) {
    ScratchDir dir;
    const auto file = dir / "kyb-wom-log.adi";
    std::filesystem::create_directories(file);  // a folder where the file should be: the rename fails
    LogWriter writer(std::vector<LogEntry>{});
    writer.request(Append{{qso(1)}}, STATION, file);
    // The change itself is kept although there is no path to save to: qso(2) must turn up in the
    // file written later.
    writer.request(Append{{qso(2)}}, STATION, std::nullopt);  // no data folder
    ASSERT_TRUE(writer.wait_idle(10s));
    auto reports = drain(writer);
    ASSERT_FALSE(reports.empty());
    // The two requests may have shared one save or had one each, so there can be one report or
    // two.
    for (const SaveReport& r : reports) EXPECT_TRUE(r.error) << r.request;
    EXPECT_TRUE(std::filesystem::is_directory(file));

    std::filesystem::remove_all(file);
    writer.request(Append{{qso(3)}}, STATION, file);
    ASSERT_TRUE(writer.wait_idle(10s));
    reports = drain(writer);
    // The earlier drain() emptied the channel, so this single report belongs to the third request.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].error);
    EXPECT_EQ(read_text(file), log_text({qso(1), qso(2), qso(3)}, STATION));
}

TEST(LogWriter, EndingWritesWhatIsStillWaiting) {
    ScratchDir dir;
    const auto file = dir / "kyb-wom-log.adi";
    {
        LogWriter writer(std::vector<LogEntry>{});
        // There is no wait_idle() here: the destructor at the end of the block has to finish the
        // save before it returns, because the file is read right after.
        writer.request(Append{{qso(1), qso(2)}}, STATION, file);
    }
    EXPECT_EQ(read_text(file), log_text({qso(1), qso(2)}, STATION));
}

TEST(LogWriter, ACopyReadFromTheFileTextTakesTheLaterChanges) {
    ScratchDir dir;
    const auto file = dir / "kyb-wom-log.adi";
    const std::vector<LogEntry> before = {qso(1), qso(2)};
    ASSERT_TRUE(write_log(file, before, STATION));
    LoadedLog loaded = read_log_file(file);
    ASSERT_EQ(loaded.entries, before);
    // The writer gets the file's text in place of entries, so index 1 in the next request has to
    // mean the second record of that text.
    LogWriter writer(LogWriter::FromText{std::move(loaded.text)});
    writer.request(SetEntry{1, qso(5)}, STATION, file);
    writer.request(Append{{qso(3)}}, STATION, file);
    ASSERT_TRUE(writer.wait_idle(10s));
    EXPECT_EQ(read_text(file), log_text({qso(1), qso(5), qso(3)}, STATION));
}

}  // namespace
}  // namespace kyb_wom::logbook
