/*
 * Takes copy_file_over() through a first copy, a replacement and a source that does not exist,
 * reading the target back after each call.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.hpp"
#include "support/scratch_dir.hpp"

using namespace kyb_wom;
namespace fs = std::filesystem;

TEST(CopyFileOver, MakesOrReplacesTheCopyAndNamesAFailure) {
    kyb_wom::testing::ScratchDir s;
    std::ofstream(s / "from", std::ios::binary) << "new build";
    ASSERT_TRUE(platform::copy_file_over(s / "from", s / "to"));
    EXPECT_EQ(platform::read_whole_file(s / "to").value(), "new build");

    std::ofstream(s / "from", std::ios::binary) << "newer build";
    auto replaced = platform::copy_file_over(s / "from", s / "to");
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(platform::read_whole_file(s / "to").value(), "newer build");

    auto missing = platform::copy_file_over(s / "none", s / "to");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
    // The failed copy must leave the earlier target as it was, neither emptied nor removed.
    EXPECT_EQ(platform::read_whole_file(s / "to").value(), "newer build");
}
