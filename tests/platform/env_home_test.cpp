/*
 * Covers setting, reading and removing environment variables, and the choice of the program folder
 * that rests on one of them. The tests change the environment of the whole test process, so each
 * variable that was set is removed again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/datadir.hpp"
#include "platform/env.hpp"
#include "platform/home.hpp"

namespace kyb_wom::platform {
namespace {

namespace fs = std::filesystem;

TEST(Environment, SetOverwriteAndUnset) {
    const char* name = "KYB_TEST_ENV_VALUE";
    ASSERT_TRUE(set_env_var(name, "uno"));
    EXPECT_EQ(env_var(name), "uno");
    ASSERT_TRUE(set_env_var(name, "città · — …"));
    EXPECT_EQ(env_var(name), "città · — …");
    ASSERT_TRUE(unset_env_var(name));
    EXPECT_EQ(env_var(name), std::nullopt);
    EXPECT_TRUE(unset_env_var(name)) << "removing a variable that is not set is no error";
}

TEST(Environment, ValueKeepsAnEmptyText) {
    const char* name = "KYB_TEST_ENV_VALUE";
    ASSERT_TRUE(set_env_var(name, ""));
    // The two readers differ here: env_value() tells an empty variable from an unset one, while
    // env_var() gives nullopt for both.
    EXPECT_EQ(env_value(name), "");
    EXPECT_EQ(env_var(name), std::nullopt);
    ASSERT_TRUE(unset_env_var(name));
    EXPECT_EQ(env_value(name), std::nullopt);
}

TEST(Environment, ValueDropsOneThatIsNoUtf8) {
    const char* name = "KYB_TEST_ENV_VALUE";
    // The byte 0xFF occurs nowhere in valid UTF-8. Setting it succeeds, so the nullopt that
    // follows comes from the reader.
    ASSERT_TRUE(set_env_var(name, "\xff"));
    EXPECT_EQ(env_value(name), std::nullopt);
    ASSERT_TRUE(unset_env_var(name));
    EXPECT_EQ(env_value(name), std::nullopt);
}

TEST(Environment, RefusesNamesTheSystemCannotHold) {
    // The explicit length 3 keeps the NUL inside the view, which would otherwise end after "A".
    for (std::string_view bad : {std::string_view(""), std::string_view("A=B"), std::string_view("A\0B", 3)}) {
        EXPECT_FALSE(set_env_var(bad, "x")) << bad;
        EXPECT_FALSE(unset_env_var(bad)) << bad;
    }
    EXPECT_FALSE(set_env_var("KYB_TEST_ENV_NUL", std::string_view("a\0b", 3)));
}

class ProgramDir : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so KYB_HOME cannot leak into the next test.
    void TearDown() override { unset_env_var("KYB_HOME"); }
};

TEST_F(ProgramDir, KybHomeWins) {
    ASSERT_TRUE(set_env_var("KYB_HOME", "/opt/kyb casa"));
    auto dir = program_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, fs::path("/opt/kyb casa"));
}

TEST_F(ProgramDir, OtherwiseTheFolderOfTheRunningExecutable) {
    const fs::path here = fs::path(KYB_BINARY_DIR) / "tests" / "platform";
    // The null pointer stands for an unset variable, and an empty KYB_HOME must give the same
    // folder.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        if (home)
            ASSERT_TRUE(set_env_var("KYB_HOME", home));
        else
            ASSERT_TRUE(unset_env_var("KYB_HOME"));
        auto dir = program_dir();
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_TRUE(fs::equivalent(*dir, here)) << dir->string();
    }
}

}  // namespace
}  // namespace kyb_wom::platform
