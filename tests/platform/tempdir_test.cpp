/*
 * Checks which folder is taken for temporary files, and when a folder is accepted as private. The
 * folder tests build their cases in a scratch directory of their own and read the permissions back
 * with mode_of, while the TMPDIR test changes the environment of the whole test process and puts
 * it back at its end.
 */
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/scratch_dir.hpp"

using namespace kyb_wom;
namespace fs = std::filesystem;

namespace {
unsigned mode_of(const fs::path& p) {
    // lstat reads a link itself and does not follow it, so a link can't pass for its target. The
    // mask drops the file type and leaves the nine permission bits.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}
}  // namespace

TEST(TempDir, FollowsTmpdirElseTmp) {
    const char* saved = std::getenv("TMPDIR");
    // A copy is needed because setenv may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", "/var/kyb-tmp", 1);
    EXPECT_EQ(platform::temp_dir(), fs::path("/var/kyb-tmp"));
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(platform::temp_dir(), fs::path("/tmp"));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(platform::temp_dir(), fs::path("/tmp"));
    if (saved) ::setenv("TMPDIR", keep.c_str(), 1);
}

TEST(PrivateDir, CreatesOwnerOnlyWithParentsAndNarrowsAnOwnFolder) {
    kyb_wom::testing::ScratchDir scratch;
    fs::path dir = scratch / "a" / "b" / "private";
    ASSERT_TRUE(platform::make_private_dir(dir).ok());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
    ASSERT_TRUE(platform::make_private_dir(dir).ok());  // again: accepted as it is

    fs::path open = scratch / "open";
    // The umask cuts the mode of a new folder, so the chmod that follows is what makes it 0777 for
    // certain.
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    ASSERT_TRUE(platform::make_private_dir(open).ok());
    EXPECT_EQ(mode_of(open), 0700u);
}

TEST(PrivateDir, RefusesALinkAFileAndAForeignFolder) {
    kyb_wom::testing::ScratchDir scratch;
    fs::path target = scratch / "target";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0755);
    fs::path link = scratch / "link";
    fs::create_directory_symlink(target, link);
    auto r = platform::make_private_dir(link);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("collegamento simbolico"), std::string::npos) << r.error();
    EXPECT_EQ(mode_of(target), 0755u);  // the link's target is left alone

    fs::path file = scratch / "file";
    std::ofstream(file) << "x";
    r = platform::make_private_dir(file);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("non è una cartella"), std::string::npos) << r.error();

    fs::path foreign = scratch / "foreign";
    // Giving a folder to another user takes root's rights, so only a run as root can make a
    // foreign folder.
    if (::geteuid() == 0) {
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    } else {
        foreign = "/";  // root's folder, never ours
    }
    r = platform::make_private_dir(foreign);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("appartiene a un altro utente"), std::string::npos) << r.error();
}
