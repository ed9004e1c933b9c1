#include "logbook/log_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_home.hpp"

namespace kyb_wom::logbook {
namespace {

using testing::read_text;
using testing::TempHome;
using testing::write_text;

const Station STATION{"Q1KMN", "JN35", contest::Contest::WW_DIGI, ""};

std::vector<LogEntry> two_entries() {
    LogEntry a;
    a.call = "QJ5VN";
    a.mode = "FT8";
    a.band = "20 m";
    a.freq_mhz = 14.0755;
    a.time_on = 1741774350;
    a.time_off = 1741774395;
    a.time_text = display_time(a.time_off);
    LogEntry b = a;
    b.call = "Q2ZZ";
    b.name = "Zoë";
    b.uploaded = true;
    return {a, b};
}

TEST(LogFile, PathBesideSettings) {
    TempHome home;
    EXPECT_EQ(*path(), home.base() / "kyb-wom-log.adi");
    EXPECT_EQ(*save_path(), *path());
    EXPECT_EQ(HEADER.size(), 57u);
    EXPECT_EQ(log_text({}, STATION), HEADER);
}

TEST(LogFile, SurvivesARestartByteForByte) {
    TempHome home;
    auto entries = two_entries();
    ASSERT_TRUE(save_log(entries, STATION));
    std::string first = read_text(*path());
    EXPECT_EQ(first.rfind(std::string(HEADER), 0), 0u);
    EXPECT_EQ(first.back(), '\n');
    EXPECT_FALSE(std::filesystem::exists(home.base() / "kyb-wom-log.adi.tmp"));
    LoadedLog loaded = read_log();
    EXPECT_TRUE(loaded.problem.empty());
    EXPECT_EQ(loaded.entries, entries);
    ASSERT_TRUE(save_log(loaded.entries, STATION));
    EXPECT_EQ(read_text(*path()), first);
}

TEST(LogFile, MissingFileIsAnEmptyLog) {
    TempHome home;
    LoadedLog loaded = read_log();
    EXPECT_TRUE(loaded.entries.empty());
    EXPECT_TRUE(loaded.problem.empty());
}

TEST(LogFile, InvalidBytesLoseNoRecord) {
    TempHome home;
    write_text(*path(), std::string(HEADER) + "<CALL:2>AA <NAME:2>\xff\xfe <EOR>\n<CALL:2>BB <EOR>\n");
    LoadedLog loaded = read_log();
    ASSERT_EQ(loaded.entries.size(), 2u);
    EXPECT_EQ(loaded.entries[0].name, "\uFFFD\uFFFD");
    EXPECT_EQ(loaded.entries[1].call, "BB");
}

TEST(LogFile, FailedWriteKeepsTheOldFile) {
    TempHome home;
    ASSERT_TRUE(save_log(two_entries(), STATION));
    std::string before = read_text(*path());
    std::filesystem::create_directories(home.base() / "kyb-wom-log.adi.tmp");  // the temporary cannot be made
    EXPECT_FALSE(save_log({}, STATION));
    EXPECT_EQ(read_text(*path()), before);
}

// A log that exists but cannot be read (here: a folder in its place, which stops even root) is never
// replaced; this run's log goes to the recovery file, and a later start continues it.
TEST(LogFile, UnreadableLogIsNeverOverwritten) {
    TempHome home;
    std::filesystem::create_directories(*path());
    write_text(*path() / "keep", "x");
    LoadedLog loaded = read_log();
    EXPECT_FALSE(loaded.problem.empty());
    EXPECT_NE(loaded.problem.find("kyb-wom-log-recovered.adi"), std::string::npos) << loaded.problem;
    EXPECT_EQ(*save_path(), home.base() / "kyb-wom-log-recovered.adi");
    auto entries = two_entries();
    ASSERT_TRUE(save_log(entries, STATION));
    EXPECT_TRUE(std::filesystem::is_directory(*path()));
    EXPECT_EQ(read_log_file(home.base() / "kyb-wom-log-recovered.adi").entries, entries);
    LoadedLog again = read_log();
    EXPECT_EQ(again.entries, entries);
}

}  // namespace
}  // namespace kyb_wom::logbook
