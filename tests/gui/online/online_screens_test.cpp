// The Cloudlog tab and the network tab's PSK Reporter section in the real window under Xvfb, with profiles read,
// a stored profile the server does not know, a profile call that is not the own call, and spotting on the
// simulated band: the program takes its own screenshot-mode picture into build/screens/.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/kyb_app.hpp"
#include "app/shell/shell.hpp"
#include "platform/clock.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

namespace fs = std::filesystem;
using Scene = std::function<void(KybApp&)>;

// Wraps the real program and passes the shell's calls on to it, adding only the scene that sets
// its state.
class Staged final : public shell::App {
public:
    Staged(std::unique_ptr<KybApp> app, Scene scene) : app_(std::move(app)), scene_(std::move(scene)) {}
    void update(shell::Frame& frame) override {
        // The scene runs once, ahead of the program's first update, so the first frame already
        // shows it and later changes by the program are not overwritten.
        if (++frames_ == 1) scene_(*app_);
        app_->update(frame);
    }
    void on_exit() override { app_->on_exit(); }
    std::array<float, 4> clear_color() const override { return app_->clear_color(); }
    void raw_input_hook() override { app_->raw_input_hook(); }

private:
    std::unique_ptr<KybApp> app_;
    Scene scene_;
    int frames_ = 0;
};

struct OnlineScreens : ::testing::Test {
    testing::TempHome home;
    platform::ScopedTestClock clock{1'800'000'010.0};
    // Lies in the build tree and not in the temporary home, which keeps the pictures apart from
    // the test's own files.
    fs::path screens = fs::path(KYB_BINARY_DIR) / "screens";

    void take(const std::string& name, const Scene& scene) {
        const fs::path picture = screens / (name + ".png");
        // Without this a picture from an earlier run could satisfy the size check below. A missing
        // file is no error here.
        fs::remove(picture);
        shell::WindowOptions options;
        options.title = "KYB-WOM 1.0.19 — stazione digitale";
        options.width = 1100;
        options.height = 720;
        options.screenshot_mode = true;
        // Stays empty until the program calls back with its exit code, so the comparison with 0
        // also fails when no call comes.
        std::optional<int> code;
        const util::Status ran = shell::run(options, [&]() -> std::unique_ptr<shell::App> {
            return std::make_unique<Staged>(KybApp::create(picture, [&](int c) { code = c; }), scene);
        });
        ASSERT_TRUE(ran.ok()) << ran.error();
        EXPECT_EQ(code, 0) << name;
        // Throws when no picture was written, which fails the test too. Only the size is checked,
        // not what the picture shows.
        EXPECT_GT(fs::file_size(picture), 10'000u) << picture;
    }
};

TEST_F(OnlineScreens, CloudlogTabWithProfilesAndWarnings) {
    take("online_cloudlog_tab", [](KybApp& app) {
        app.show_settings = true;
        app.settings_tab = 4;
        app.my_call = "Q1KMN";
        auto& c = app.cloudlog_config;
        c.enabled = true;
        c.url = "https://log.example.org";
        c.key = "cl5f3c1e2d4b6a8901";
        // Matches neither profile below, whose ids are 1 and 2.
        c.station_id = "9";
        c.station_call = "Q1KMN/P";
        app.cloud_profiles = {{"1", "Casa à Roma", "Q1KMN", "JN61", true},
                              {"2", "Portatile", "Q1KMN/P", "JN62", false}};
        app.cloud_status = {false, "Chiave non valida: Key Invalid - either not found or disabled"};
        LogEntry e;
        e.call = "QH2EV";
        app.log = {e, e};
        // Comes after the assignment because the entries are put into the log directly.
        app.number_log();
    });
}

// The fixture is built anew for each test, so nothing set in the Cloudlog scene carries over.
TEST_F(OnlineScreens, PskSectionOnTheSimulatedBand) {
    take("online_psk_section", [](KybApp& app) {
        app.show_settings = true;
        app.settings_tab = 3;
        app.psk_enabled = true;
        app.psk_antenna = "dipolo 20 m";
        app.audio_source = 0;
    });
}

}  // namespace
}  // namespace kyb_wom::app
