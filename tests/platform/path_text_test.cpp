/*
 * Checks that a folder name outside ASCII survives the conversion from text to path and back.
 */
#include <gtest/gtest.h>

#include "platform/datadir.hpp"
#include "support/scratch_dir.hpp"

using namespace kyb_wom;
namespace fs = std::filesystem;

TEST(PathText, AFolderNameThatIsNotAsciiGoesBothWays) {
    kyb_wom::testing::ScratchDir s;
    const std::string name = "Stazione-\u00e8";  // UTF-8, as settings and instance names keep it
    const fs::path folder = platform::path_of_text(platform::path_text(s.path()) + "/" + name);
    fs::create_directories(folder);
    // The u8 literal names the folder without path_of_text(), so two conversions wrong in matching
    // ways would not pass.
    EXPECT_TRUE(fs::is_directory(s.path() / fs::path(u8"Stazione-\u00e8")));
    EXPECT_EQ(platform::path_text(folder.filename()), name);
    EXPECT_EQ(platform::path_of_text(""), fs::path());
}
