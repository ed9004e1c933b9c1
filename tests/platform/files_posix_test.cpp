// Whole-file writes through a temporary file: what the rename replaces, and appends that leave no half record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/files.hpp"
#include "support/scratch_dir.hpp"

using namespace kyb_wom;
namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& file) { return platform::read_whole_file(file).value_or("<none>"); }

// A file kept in a synced folder and reached through a link: the write goes to the file, the link stays, and
// the temporary file lies beside the file (a rename cannot cross file systems).
TEST(WriteFileAtomic, WritesWhereALinkLeads) {
    kyb_wom::testing::ScratchDir s;
    fs::create_directories(s / "synced");
    fs::create_directories(s / "data");
    std::ofstream(s / "synced/log.adi") << "old";
    fs::create_symlink("../synced/log.adi", s / "data/log.adi");
    fs::create_symlink(s / "data/log.adi", s / "data/second-link.adi");  // a chain of two

    ASSERT_TRUE(platform::write_file_atomic(s / "data/second-link.adi", "new", ".tmp"));
    EXPECT_TRUE(fs::is_symlink(s / "data/log.adi"));
    EXPECT_TRUE(fs::is_symlink(s / "data/second-link.adi"));
    EXPECT_EQ(text_of(s / "synced/log.adi"), "new");
    EXPECT_EQ(platform::link_target(s / "data/second-link.adi").value(), s / "data/../synced/log.adi");
    EXPECT_EQ(std::distance(fs::directory_iterator(s / "synced"), fs::directory_iterator()), 1);

    fs::create_symlink("loop-b", s / "data/loop-a");
    fs::create_symlink("loop-a", s / "data/loop-b");
    EXPECT_FALSE(platform::write_file_atomic(s / "data/loop-a", "x"));
    EXPECT_TRUE(fs::is_symlink(s / "data/loop-a"));

    fs::create_symlink(s / "nowhere/file", s / "data/dangling");
    EXPECT_TRUE(platform::dangling_link(s / "data/dangling"));
    EXPECT_FALSE(platform::dangling_link(s / "data/log.adi"));
    EXPECT_FALSE(platform::dangling_link(s / "synced/log.adi"));
}

// A file made read-only (or private) on purpose keeps its permission bits when the rewrite replaces it.
TEST(WriteFileAtomic, KeepsThePermissionBitsOfTheFileItReplaces) {
    kyb_wom::testing::ScratchDir s;
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                                 fs::perms::owner_read | fs::perms::owner_write}) {
        std::ofstream(s / "file") << "old";
        fs::permissions(s / "file", mode);
        ASSERT_TRUE(platform::write_file_atomic(s / "file", "new"));
        EXPECT_EQ(text_of(s / "file"), "new");
        EXPECT_EQ(fs::status(s / "file").permissions(), mode);
        fs::permissions(s / "file", fs::perms::owner_all);
        fs::remove(s / "file");
    }
}

TEST(AppendFile, HeaderOnceAndNothingHalfWritten) {
    kyb_wom::testing::ScratchDir s;
    ASSERT_TRUE(platform::append_file(s / "f", "H\n", "one\n"));
    ASSERT_TRUE(platform::append_file(s / "f", "H\n", "two\n"));
    EXPECT_EQ(text_of(s / "f"), "H\none\ntwo\n");

    // A folder in the file's place, and a folder that does not exist: an error, nothing made.
    fs::create_directories(s / "dir");
    EXPECT_FALSE(platform::append_file(s / "dir", "H\n", "x\n"));
    EXPECT_FALSE(platform::append_file(s / "none/f", "H\n", "x\n"));
    EXPECT_FALSE(fs::exists(s / "none"));
}

}  // namespace
