/*
 * Checks how a typed instance name becomes a folder name, where each instance keeps its data, and
 * how a new instance gets its settings from those of the main one. Tests that touch the disk first
 * make a TempHome and then look at real files under its base folder, with named instances below
 * "istanze". The current name and rig name are state of the whole process, so tests that set them
 * do so in a child process. Creation tests compare either the exact file text, where key order
 * matters, or the values as settings::read_file returns them.
 */
#include "instance/instance.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "settings/store.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::instance {
namespace {

using testing::read_text;
using testing::TempHome;
using testing::write_text;

// Spaces at the ends go and inner ones become a dash; letters outside ASCII are dropped, not
// transliterated. Windows device names give an empty result, and the check applies to the cleaned
// text: "aux." loses its dot first and is then refused. COM0, COM10 and CON1 are not device names
// and stay.
TEST(InstanceClean, Table) {
    struct Case {
        const char* typed;
        const char* clean;
    } cases[] = {
        {" rx 2 ", "RX-2"},
        {"..Rx2..", "RX2"},
        {"Stazione-Nord", "STAZIONE-NORD"},
        {"ABCDEFGHIJKLMNO-PQ", "ABCDEFGHIJKLMNO"},
        {"???", ""},
        {"", ""},
        {"città", "CITT"},
        {"ä1", "1"},
        {"\u3000x\u3000", "X"},
        {"a--b", "A--B"},
        {"con", ""},
        {"NUL", ""},
        {"Com9", ""},
        {"lpt1", ""},
        {"COM0", "COM0"},
        {"CON1", "CON1"},
        {"COM10", "COM10"},
        {"aux.", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean(c.typed), c.clean) << c.typed;
        // Cleaning twice must change nothing, or a name made by create could differ from its own
        // clean form and be left out by list.
        EXPECT_EQ(clean(clean(c.typed)), clean(c.typed)) << c.typed;
    }
}

TEST(InstanceFolders, AppDataWinsOverHome) {
    TempHome home;
    EXPECT_EQ(*base_dir(), home.base());
    ::setenv("APPDATA", (home.root() / "roaming").c_str(), 1);
    // The same call gave another folder a moment ago, so the environment has to be read each time
    // and not cached.
    EXPECT_EQ(*base_dir(), home.root() / "roaming" / "KYB-WOM");
    EXPECT_EQ(*dir_for(""), home.root() / "roaming" / "KYB-WOM");
    EXPECT_EQ(*dir_for("RX2"), home.root() / "roaming" / "KYB-WOM" / "istanze" / "RX2");
}

TEST(InstanceFolders, NoneWithoutHomeOrAppData) {
    TempHome home;
    ::unsetenv("HOME");
    EXPECT_FALSE(base_dir());
    EXPECT_FALSE(dir_for("RX2"));
    EXPECT_FALSE(data_dir());
    // A missing base folder looks the same as having no instances here; only create reports it as
    // an error.
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(create("rx2").error(), NO_DATA_DIR_ERROR);
    EXPECT_FALSE(settings::path());
}

// The name and the rig name are set once per process: a test of them runs in a fresh copy of the test program,
// so that neither it nor the tests after it depend on which test set them first.
template <typename Body>
void in_fresh_process(Body body) {
    // The threadsafe style starts the test program again instead of only forking, so the child
    // does not inherit a name already set. Code placed before this call in a test runs in the
    // child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child reach the parent only through the exit code: 1 if there
    // were any, otherwise 0. The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(InstanceName, UnsetIsMainAndFirstSetWins) {
    in_fresh_process([] {
        TempHome home;
        EXPECT_EQ(name(), "");
        set(" rx 2 ");
        set("OTHER");
        EXPECT_EQ(name(), "RX-2");
        EXPECT_EQ(*data_dir(), home.base() / "istanze" / "RX-2");
        EXPECT_EQ(*settings::path(), home.base() / "istanze" / "RX-2" / "settings.ini");
        EXPECT_EQ(rig_name(), "KYB-WOM-RX-2");
    });
    // Runs in the parent, where the calls to set above must have left no trace.
    EXPECT_EQ(name(), "") << "this process keeps the main instance";
}

TEST(InstanceName, RigNameIsFixedOnFirstUse) {
    in_fresh_process([] {
        // This first call fixes the rig name, so the later set no longer changes it. An instance
        // name must therefore be set before anything asks for the rig name.
        EXPECT_EQ(rig_name(), "KYB-WOM");
        set("RX2");
        EXPECT_EQ(rig_name(), "KYB-WOM");
    });
    EXPECT_EQ(rig_name_for("RX2"), "KYB-WOM-RX2");
    EXPECT_EQ(rig_name_for(""), "KYB-WOM");
}

TEST(InstanceList, OnlyCleanFolderNamesSorted) {
    TempHome home;
    EXPECT_TRUE(list().empty());
    auto istanze = home.base() / "istanze";
    // Needs a file system that tells upper from lower case, as RX2 and Rx2 must be two folders.
    // Only names equal to their clean form are listed: "RX 2" would be RX-2, so it is left out.
    for (const char* d : {"RX2", "Rx2", "RX 2", "A1", "-X", "B-2"}) std::filesystem::create_directories(istanze / d);
    // A clean name is not enough: this is a plain file, while the link to a folder below does
    // count.
    write_text(istanze / "RX3", "file");
    std::filesystem::create_directory_symlink(istanze / "A1", istanze / "LINKED");
    // Entries whose type cannot be read are passed over, whatever comes after them.
    std::filesystem::create_directory_symlink(istanze / "GONE", istanze / "DANGLING");
    std::filesystem::create_directory_symlink(istanze / "LOOP", istanze / "LOOP");
    EXPECT_EQ(list(), (std::vector<std::string>{"A1", "B-2", "LINKED", "RX2"}));
}

TEST(InstanceCreate, EmptyNameFails) {
    TempHome home;
    EXPECT_EQ(create("???").error(), EMPTY_NAME_ERROR);
    EXPECT_EQ(create("con").error(), EMPTY_NAME_ERROR);
    // The name is refused before any folder is made.
    EXPECT_FALSE(std::filesystem::exists(home.base() / "istanze"));
}

TEST(InstanceCreate, ExistingInstanceKeepsItsSettings) {
    TempHome home;
    auto file = home.base() / "istanze" / "RX2" / "settings.ini";
    write_text(file, "my_call=Q1AAA\n");
    // Returns the clean name as for a new instance, but adds neither overrides nor ports to the
    // file.
    EXPECT_EQ(*create("rx2"), "RX2");
    EXPECT_EQ(read_text(file), "my_call=Q1AAA\n");
}

TEST(InstanceCreate, WithoutCurrentFileWritesOnlyTheOverridesInTableOrder) {
    TempHome home;
    // With no main settings the ports count from 8073 and 4532; the first instance gets base + 2,
    // so 8075 and 4534.
    ASSERT_EQ(*create("rx2"), "RX2");
    EXPECT_EQ(read_text(home.base() / "istanze" / "RX2" / "settings.ini"),
              "cat_enabled=false\nremote_enabled=false\nfwd_enabled=false\naudio_source=off\naudio_device=\n"
              "remote_port=8075\ncat_port=4534\n");
}

TEST(InstanceCreate, SortedCurrentKeysWithOverridesAndPortsPerInstance) {
    TempHome home;
    write_text(home.base() / "settings.ini",
               "remote_port=8073\nmy_call=Q1AAA\ncat_enabled=true\naudio_source=capture\ncat_port=+4532\n");
    ASSERT_EQ(*create("RX2"), "RX2");
    // Keys from the main file come first, sorted, with overrides replacing their values in place;
    // overrides it lacked follow in table order.
    EXPECT_EQ(read_text(home.base() / "istanze" / "RX2" / "settings.ini"),
              "audio_source=off\ncat_enabled=false\ncat_port=4534\nmy_call=Q1AAA\nremote_port=8075\n"
              "remote_enabled=false\nfwd_enabled=false\naudio_device=\n");
    ASSERT_EQ(*create("RX3"), "RX3");
    auto second = settings::read_file(home.base() / "istanze" / "RX3" / "settings.ini").values;
    EXPECT_EQ(second["remote_port"], "8076");
    EXPECT_EQ(second["cat_port"], "4535");
    EXPECT_EQ(list(), (std::vector<std::string>{"RX2", "RX3"}));
}

TEST(InstanceCreate, PortsSaturate) {
    TempHome home;
    write_text(home.base() / "settings.ini", "remote_port=65534\ncat_port=junk\n");
    ASSERT_TRUE(create("A"));
    ASSERT_TRUE(create("B"));
    // 65534 + 2 would pass the top of the port range, so both instances stop at 65535 and share
    // it. The unreadable cat_port counts as 4532.
    for (const char* n : {"A", "B"}) {
        auto values = settings::read_file(home.base() / "istanze" / n / "settings.ini").values;
        EXPECT_EQ(values["remote_port"], "65535") << n;
    }
    EXPECT_EQ(settings::read_file(home.base() / "istanze" / "A" / "settings.ini").values["cat_port"], "4534");
}

// An instance made by hand (or whose ports were edited) keeps its ports to itself: a new instance moves on.
TEST(InstanceCreate, PortsOfExistingInstancesAreNotReused) {
    TempHome home;
    write_text(home.base() / "istanze" / "OLD" / "settings.ini", "remote_port=8076\ncat_port=4534\n");
    ASSERT_TRUE(create("NEW"));
    // Each port is settled separately: the clash on remote_port does not shift cat_port.
    auto values = settings::read_file(home.base() / "istanze" / "NEW" / "settings.ini").values;
    EXPECT_EQ(values["remote_port"], "8077");  // base + n + 1 = 8076 is taken by OLD
    EXPECT_EQ(values["cat_port"], "4535");     // base + n + 1 is free
}

TEST(InstanceCreate, ProtectedValuesStayProtected) {
    TempHome home;
    write_text(home.base() / "settings.ini", "cloudlog_key=SECRETKEY\nremote_pin=1234\n");
    ASSERT_TRUE(create("RX2"));
    auto file = home.base() / "istanze" / "RX2" / "settings.ini";
    // The raw text must not show the secrets, while read_file below gives them back in clear.
    // Looking for 1234 works because neither port written here, 8075 or 4534, contains it.
    auto text = read_text(file);
    EXPECT_EQ(text.find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(text.find("1234"), std::string::npos);
    auto values = settings::read_file(file).values;
    EXPECT_EQ(values["cloudlog_key"], "SECRETKEY");
    EXPECT_EQ(values["remote_pin"], "1234");
}

}  // namespace
}  // namespace kyb_wom::instance
