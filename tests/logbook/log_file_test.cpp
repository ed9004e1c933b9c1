#include "logbook/log_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/tempdir.hpp"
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

// A log that an editor saved as "Unicode", or that holds text but no record we can read, would look like an
// empty log and the first QSO would replace it: it counts as unreadable and stays as it is. A file of only a
// header (a log of no QSO) or of nothing is an empty log.
TEST(LogFile, AFileThatYieldsNoQsoIsLeftAlone) {
    const std::string record = "<CALL:5>QJ5VN <EOR>\n";
    const auto wide = [](std::string_view ascii, bool big_endian, bool utf32) {
        std::string out;
        for (char c : ascii) {
            std::string unit(utf32 ? 4 : 2, '\0');
            unit[big_endian ? unit.size() - 1 : 0] = c;
            out += unit;
        }
        return out;
    };
    const std::string text = std::string(HEADER) + record;
    const struct {
        const char* what;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"UTF-16 LE", "\xFF\xFE" + wide(text, false, false), false},
        {"UTF-16 BE", "\xFE\xFF" + wide(text, true, false), false},
        {"UTF-32 LE", std::string("\xFF\xFE\0\0", 4) + wide(text, false, true), false},
        {"UTF-32 BE", std::string("\0\0\xFE\xFF", 4) + wide(text, true, true), false},
        {"text but no record", "QSO con QJ5VN ieri sera\n", false},
        {"only the header", std::string(HEADER), true},
        {"header and blank lines", std::string(HEADER) + "\n\r\n", true},
        {"empty", "", true},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        write_text(*path(), c.bytes);
        LoadedLog loaded = read_log();
        EXPECT_EQ(loaded.problem.empty(), c.readable) << loaded.problem;
        ASSERT_TRUE(save_log(two_entries(), STATION));
        EXPECT_EQ(read_text(*path()) == c.bytes, !c.readable);
    }
}

// The log reached through a link (kept in a synced folder): the rewrite goes to that file and the link
// stays. A link that leads nowhere is an unreadable log: saves go to the recovery file.
TEST(LogFile, ALinkedLogStaysLinked) {
    TempHome home;
    const auto elsewhere = home.root() / "Sync" / "station.adi";
    write_text(elsewhere, std::string(HEADER));
    std::filesystem::create_directories(home.base());
    std::filesystem::create_symlink(elsewhere, *path());
    ASSERT_TRUE(read_log().problem.empty());
    ASSERT_TRUE(save_log(two_entries(), STATION));
    EXPECT_TRUE(std::filesystem::is_symlink(*path()));
    EXPECT_EQ(read_log_file(elsewhere).entries, two_entries());
    EXPECT_FALSE(std::filesystem::exists(home.base() / "kyb-wom-log.adi.tmp"));

    std::filesystem::remove(elsewhere);
    LoadedLog dangling = read_log_file(*path());
    EXPECT_FALSE(dangling.problem.empty());
}

// A log made read-only on purpose is still rewritten by the program, and stays read-only.
TEST(LogFile, AReadOnlyLogKeepsItsMode) {
    TempHome home;
    ASSERT_TRUE(save_log({}, STATION));
    const auto read_only =
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    std::filesystem::permissions(*path(), read_only);
    ASSERT_TRUE(save_log(two_entries(), STATION));
    EXPECT_EQ(std::filesystem::status(*path()).permissions(), read_only);
    EXPECT_EQ(read_log().entries, two_entries());
}

// QSOs the log could not take go to the first place that takes them, after the QSOs already there.
TEST(LogFile, RecoveredQsosGoToTheFirstPlaceThatTakesThem) {
    TempHome home;
    auto entries = two_entries();
    const auto blocked = home.root() / "blocked";
    std::filesystem::create_directories(blocked / "kyb-wom-log-recovered.adi");  // a folder in its place
    const auto second = home.root() / "second" / "kyb-wom-log-recovered.adi";
    std::filesystem::create_directories(second.parent_path());
    const std::vector<std::filesystem::path> places{blocked / "kyb-wom-log-recovered.adi", second};

    auto first = write_recovered({entries[0]}, STATION, places);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, second);
    ASSERT_TRUE(write_recovered({entries[1]}, STATION, places));
    EXPECT_EQ(read_log_file(second).entries, entries);
    EXPECT_EQ(read_text(second).find(std::string(HEADER), 1), std::string::npos) << "one header";

    EXPECT_FALSE(write_recovered(entries, STATION, {blocked / "kyb-wom-log-recovered.adi"}));
    const auto places_now = recovery_places();
    ASSERT_GE(places_now.size(), 3u);
    EXPECT_EQ(places_now[0], home.base() / "kyb-wom-log-recovered.adi");
#ifdef _WIN32
    // Windows names its own temporary folder, whatever the tests' TMPDIR says.
    EXPECT_EQ(places_now[1], platform::temp_dir() / "kyb-wom-log-recovered.adi");
#else
    EXPECT_EQ(places_now[1], home.root() / "tmp" / "kyb-wom-log-recovered.adi");
#endif
    EXPECT_EQ(places_now[2], home.root() / "kyb-wom-log-recovered.adi");
}

}  // namespace
}  // namespace kyb_wom::logbook
