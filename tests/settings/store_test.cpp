/*
 * Runs the settings code at two levels: parse, format and render work on plain strings, while
 * load, save, save_checked and start_clean work on a real settings.ini on disk. Each disk test
 * creates a TempHome first, and every path it checks hangs off that home. A saved list goes
 * through line-feed replacement and sealing of secrets into the file, and load turns that text
 * back into a map. The later tests damage, block or link the file between those calls to pin down
 * what is kept, replaced or moved aside.
 */
#include "settings/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "instance/instance.hpp"
#include "platform/protect.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::settings {
namespace {

using testing::read_text;
using testing::TempHome;
using testing::write_text;

// Splitting happens at the first '=', so "a=b=c" gives key "a" and value "b=c". A line without '='
// is dropped, an empty key is kept, '#' starts no comment, and the last of two equal keys wins.
// Trimming also takes tabs and the no-break space.
TEST(SettingsParse, LinesKeysAndValues) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;  // nullptr: key absent
    } cases[] = {
        {"my_call = Q1KMN\n", "my_call", "Q1KMN"},
        {"  my_call=Q1KMN  ", "my_call", "Q1KMN"},
        {"a=b=c\n", "a", "b=c"},
        {"=x\n", "", "x"},
        {"novalue\n", "novalue", nullptr},
        {"#c=1\n", "#c", "1"},
        {"k=1\nk=2\n", "k", "2"},
        {"k=1\r\nj=2\r\n", "k", "1"},
        {"k=\t x \u00a0\n", "k", "x"},
        {"k=", "k", ""},
    };
    for (const auto& c : cases) {
        Map m = parse(c.text);
        auto it = m.find(c.key);
        if (c.value == nullptr) {
            EXPECT_EQ(it, m.end()) << c.text;
        } else {
            // Fatal on purpose: reading it->second from an end iterator would be undefined.
            ASSERT_NE(it, m.end()) << c.text;
            EXPECT_EQ(it->second, c.value) << c.text;
        }
    }
    EXPECT_EQ(parse("a=1\r\nb=2\r\n"), parse("a=1\nb=2\n"));
}

// A line feed inside a value would begin a new line that parse reads as another pair, so it
// becomes a blank. An empty cloudlog_key is written bare, without the kyb-protected: prefix.
TEST(SettingsFormat, OneLinePerPairLineFeedsBecomeBlanks) {
    Pairs pairs = {{"a", "x\ny"}, {"b", "cr\rkept"}, {"c", ""}, {"cloudlog_key", ""}};
    EXPECT_EQ(format(pairs), "a=x y\nb=cr\rkept\nc=\ncloudlog_key=\n");
}

TEST(SettingsRender, EqualExactlyForEqualLists) {
    EXPECT_EQ(render({{"a", "1"}, {"b", "2"}}), render({{"a", "1"}, {"b", "2"}}));
    EXPECT_NE(render({{"a", "1"}, {"b", "2"}}), render({{"b", "2"}, {"a", "1"}}));
    // Simply joining keys and values would make these two lists equal, since both would read "ab".
    EXPECT_NE(render({{"ab", ""}}), render({{"a", "b"}}));
    // A separator character may also stand inside a value, so it must not pass for the border
    // between two pairs.
    EXPECT_NE(render({{"a", "1:1"}}), render({{"a", "1"}, {"1", ""}}));
    EXPECT_NE(render({{"a", ""}}), render({}));
}

TEST(SettingsStore, PathAndMissingFile) {
    TempHome home;
    EXPECT_EQ(*path(), home.base() / "settings.ini");
    EXPECT_TRUE(load().empty());
    EXPECT_FALSE(std::filesystem::exists(home.base()));  // path() and load() create nothing
}

TEST(SettingsStore, SaveCreatesFolderAndRoundTrips) {
    TempHome home;
    // The folder does not exist yet at this point, so save has to create it before writing.
    save({{"my_call", "Q1KMN"}, {"note", "due\nrighe"}, {"cloudlog_key", "k3y=="}, {"remote_pin", "0042"}});
    std::string text = read_text(home.base() / "settings.ini");
    // rfind with position 0 is a prefix test. It fixes the order of the pairs and leaves the
    // sealed text after the marker open.
    EXPECT_EQ(text.rfind("my_call=Q1KMN\nnote=due righe\ncloudlog_key=kyb-protected:", 0), 0u) << text;
    EXPECT_EQ(text.find("k3y=="), std::string::npos);
    // The sealed values are hex, where "0042" may well stand: only the clear setting is looked for.
    EXPECT_EQ(text.find("remote_pin=0042"), std::string::npos) << text;
    Map m = load();
    EXPECT_EQ(m["my_call"], "Q1KMN");
    EXPECT_EQ(m["note"], "due righe");
    EXPECT_EQ(m["cloudlog_key"], "k3y==");
    EXPECT_EQ(m["remote_pin"], "0042");
    // No temporary file is left beside it.
    int files = 0;
    // An entry named KYB-WOM is left out of the count, so the expected 1 is settings.ini itself.
    for (auto& e : std::filesystem::directory_iterator(home.base())) files += e.path().filename() != "KYB-WOM" ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// A secret without the kyb-protected: marker is taken as it stands, so a hand-written file works.
// Saving it again is what seals it.
TEST(SettingsStore, PlainSecretIsReadAndSealedOnNextSave) {
    TempHome home;
    write_text(home.base() / "settings.ini", "cloudlog_key=PLAIN\n");
    Map m = load();
    EXPECT_EQ(m["cloudlog_key"], "PLAIN");
    save({{"cloudlog_key", m["cloudlog_key"]}});
    EXPECT_EQ(read_text(home.base() / "settings.ini").find("PLAIN"), std::string::npos);
    EXPECT_EQ(load()["cloudlog_key"], "PLAIN");
}

TEST(SettingsStore, SecretsNeedTheUsersKey) {
    TempHome home;
    save({{"remote_pin", "1234"}});
    auto key = home.root() / ".config" / "KYB-WOM-chiave.key";
    ASSERT_TRUE(std::filesystem::exists(key));
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another user (here: a key file lost or replaced) cannot open it; the setting starts empty.
    std::filesystem::remove(key);
    EXPECT_EQ(load()["remote_pin"], "");
    // A key file that others may read is not trusted.
    auto sealed = platform::protect("x");
    // Sealing must succeed while the key file is still private, so that the refusal below comes
    // from the mode change to 0644.
    ASSERT_TRUE(sealed);
    ::chmod(key.c_str(), 0644);
    EXPECT_FALSE(platform::unprotect(*sealed));
}

TEST(SettingsStore, InvalidUtf8ReadsEmptyAndIsSetAsideBeforeTheFirstSave) {
    TempHome home;
    auto file = home.base() / "settings.ini";
    write_text(file, "my_call=Q1KMN\nbad=\xff\xfe\n");
    // One invalid byte empties the whole result: the valid my_call line is not returned either.
    EXPECT_TRUE(load().empty());
    save({{"my_call", "NEW"}});
    EXPECT_EQ(read_text(file), "my_call=NEW\n");
    int bad = 0;
    for (auto& e : std::filesystem::directory_iterator(home.base())) {
        if (e.path().filename().string().rfind("settings.ini.bad-", 0) == 0) {
            ++bad;
            // The old bytes must survive unchanged, so whatever was in the file can still be
            // recovered by hand.
            EXPECT_EQ(read_text(e.path()), "my_call=Q1KMN\nbad=\xff\xfe\n");
        }
    }
    EXPECT_EQ(bad, 1);
    save({{"my_call", "NEWER"}});  // only the first save sets the file aside
    int after = 0;
    for (auto& e : std::filesystem::directory_iterator(home.base()))
        after += e.path().filename().string().rfind("settings.ini.bad-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(after, 1);
}

TEST(SettingsStore, FailedWriteKeepsTheOldFile) {
    TempHome home;
    save({{"a", "1"}});
    // A folder where the temporary file would go makes the write fail, even for root.
    std::filesystem::create_directories(home.base() / "settings.ini.tmp");
    EXPECT_FALSE(save_checked({{"a", "2"}}));
    // save meets the same blocked write but has no result to check here, so the file content is
    // the only evidence.
    save({{"a", "2"}});
    EXPECT_EQ(read_text(home.base() / "settings.ini"), "a=1\n");
}

// settings.ini reached through a link (a synced folder): the save writes that file and the link stays.
TEST(SettingsStore, ALinkedFileStaysLinked) {
    TempHome home;
    const auto elsewhere = home.root() / "Sync" / "kyb.ini";
    write_text(elsewhere, "my_call=Q1KMN\n");
    std::filesystem::create_directories(home.base());
    std::filesystem::create_symlink(elsewhere, home.base() / "settings.ini");
    EXPECT_EQ(load()["my_call"], "Q1KMN");
    ASSERT_TRUE(save_checked({{"my_call", "Q9XYZ"}}));
    // Renaming a new file over settings.ini would turn the link into a plain file and leave the
    // old call in elsewhere. This check and the next one rule that out together.
    EXPECT_TRUE(std::filesystem::is_symlink(home.base() / "settings.ini"));
    EXPECT_EQ(read_text(elsewhere), "my_call=Q9XYZ\n");
}

// At start, what cut-short writes left goes, and a file that could not be read (or a link to nothing) is set
// aside under a name of its own, which the start tells.
TEST(SettingsStore, StartRemovesLeftoversAndSetsAsideAnUnreadableFile) {
    const struct {
        const char* what;
        bool dangling;
        std::string text;
    } cases[] = {{"not UTF-8", false, "my_call=\xff\n"}, {"a link to nothing", true, ""}, {"readable", false, "a=1\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const auto file = home.base() / "settings.ini";
        if (c.dangling) {
            std::filesystem::create_directories(home.base());
            std::filesystem::create_symlink(home.root() / "gone.ini", file);
        } else {
            write_text(file, c.text);
        }
        for (const char* left : {"settings.ini.tmp", "settings.ini.tmp-4242", "settings.ini.tmp-77"})
            write_text(home.base() / left, "half");
        // Shares the folder and the .tmp- pattern but not the settings.ini prefix, so the cleanup
        // must leave it alone.
        write_text(home.base() / "kyb-wom-log.adi.tmp-1", "not ours");
        (void)load();
        auto aside = start_clean();
        // Two layers: the outer result tells failure, with error(), and the inner one is empty
        // when nothing had to be set aside.
        ASSERT_TRUE(aside) << aside.error();
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(home.base())) names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before the comparison.
        std::sort(names.begin(), names.end());
        if (c.text == "a=1\n") {
            EXPECT_FALSE(*aside);
            EXPECT_EQ(names, (std::vector<std::string>{"kyb-wom-log.adi.tmp-1", "settings.ini"}));
            continue;
        }
        ASSERT_TRUE(*aside);
        EXPECT_EQ(aside->value().parent_path(), home.base());
        EXPECT_TRUE(aside->value().filename().string().starts_with("settings.ini.bad-"));
        // symlink_status looks at the link itself. A plain exists() would follow the dangling link
        // and report false.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(**aside)));
        // The name settings.ini must be gone along with all three leftovers; a copy left in place
        // would show up here.
        EXPECT_EQ(names, (std::vector<std::string>{"kyb-wom-log.adi.tmp-1", aside->value().filename().string()}));
        EXPECT_FALSE(*start_clean()) << "set aside once";
    }
}

}  // namespace
}  // namespace kyb_wom::settings
