// The manual: opened from the program folder when it lies there, else written beside settings.ini and
// opened from there; the browser is a stand-in xdg-open on PATH that records the address it was given.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "app/kyb_app.hpp"
#include "platform/clock.hpp"
#include "platform/open_url.hpp"
#include "support/headless.hpp"
#include "support/shell_script.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

struct Manual : ::testing::Test {
    testing::TempHome home;
    platform::ScopedTestClock clock{1'800'000'007.5};
    testing::Headless gui;
    std::string old_path = ::getenv("PATH") ? ::getenv("PATH") : "";
    std::filesystem::path record = home.root() / "opened.txt";

    void SetUp() override {
        testing::shell_script(home.root() / "bin/xdg-open", "printf '%s' \"$1\" > '" + record.string() + "'");
        ::setenv("PATH", ((home.root() / "bin").string() + ":" + old_path).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        ::unsetenv("KYB_HOME");
    }
    // The address the stand-in browser received; the opener is detached, so it may take a moment.
    std::string opened() {
        for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return testing::read_text(record);
    }
};

TEST_F(Manual, ACopyInTheProgramFolderIsOpenedAndNothingIsWritten) {
    testing::write_text(home.root() / "prog/Manuale-KYB-WOM.html", "installed");
    ::setenv("KYB_HOME", (home.root() / "prog").c_str(), 1);
    auto app = KybApp::create(std::nullopt, [](int) {});
    app->open_manual();
    EXPECT_EQ(opened(), platform::file_url(home.root() / "prog/Manuale-KYB-WOM.html"));
    EXPECT_FALSE(std::filesystem::exists(home.base() / "Manuale-KYB-WOM.html"));
    if (app->current_toast) {
        EXPECT_NE(app->current_toast->text, "Impossibile aprire il manuale");
    }
}

TEST_F(Manual, OtherwiseTheCopyBesideTheSettingsIsRewrittenAndOpened) {
    // A data folder whose path has a blank and an accented letter.
    const std::filesystem::path odd = home.root() / "Radio #2" / "Città";
    ::setenv("HOME", odd.c_str(), 1);
    auto app = KybApp::create(std::nullopt, [](int) {});
    app->open_manual();
    const std::filesystem::path copy = odd / ".config/KYB-WOM/Manuale-KYB-WOM.html";
    const std::string url = opened();
    EXPECT_EQ(url, "file://" + (home.root() / "Radio%20%232/Citt%C3%A0/.config/KYB-WOM/Manuale-KYB-WOM.html").string());
    const std::string manual = testing::read_text(copy);
    EXPECT_NE(manual.find("<title>KYB-WOM — Manuale d'uso</title>"), std::string::npos);

    testing::write_text(copy, "changed");
    std::filesystem::remove(record);
    app->open_manual();
    EXPECT_EQ(opened(), url);
    EXPECT_EQ(testing::read_text(copy), manual);
}

TEST_F(Manual, ACopyThatCannotBeWrittenGivesTheToast) {
    auto app = KybApp::create(std::nullopt, [](int) {});
    std::filesystem::create_directories(home.base() / "Manuale-KYB-WOM.html");  // a folder in the way
    app->open_manual();
    ASSERT_TRUE(app->current_toast.has_value());
    EXPECT_EQ(app->current_toast->text, "Impossibile aprire il manuale");
    EXPECT_EQ(app->current_toast->color, RED());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace kyb_wom::app
