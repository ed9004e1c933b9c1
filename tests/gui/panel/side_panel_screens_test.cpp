// The side panel during a QSO and the confirm-before-logging window in the real window under Xvfb: the
// application is staged in a scene, then takes its own screenshot-mode picture into build/screens/.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kyb_app.hpp"
#include "app/shell/shell.hpp"
#include "app/ui/palette.hpp"
#include "platform/clock.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::app {
namespace {

namespace fs = std::filesystem;

// 4.2 s into an odd FT8 period; the clock stands still, so the scene stays in this period.
constexpr std::uint64_t SLOT = 120'000'001;
constexpr double NOW = SLOT * 15.0 + 4.2;

using Scene = std::function<void(KybApp&)>;

// The application with a scene put on it once, and the side panel scrolled to its end when asked.
class Staged final : public shell::App {
public:
    Staged(std::unique_ptr<KybApp> app, Scene scene, bool scroll_to_end)
        : app_(std::move(app)), scene_(std::move(scene)), scroll_to_end_(scroll_to_end) {}
    void update(shell::Frame& frame) override {
        if (++frames_ == 1) {
            scene_(*app_);
            app_->current_toast.reset();
        }
        if (scroll_to_end_ && frames_ > 30)
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string_view(w->Name).starts_with("##side_panel/content_"))
                    ImGui::SetScrollY(w, w->ScrollMax.y);
        app_->update(frame);
    }
    void on_exit() override { app_->on_exit(); }
    std::array<float, 4> clear_color() const override { return app_->clear_color(); }
    void raw_input_hook() override { app_->raw_input_hook(); }

private:
    std::unique_ptr<KybApp> app_;
    Scene scene_;
    bool scroll_to_end_;
    int frames_ = 0;
};

struct Shot {
    std::string name;
    int width = 1100;
    int height = 720;
    bool light = false;
    bool scroll_to_end = false;
};

// PNG width and height from the file's header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {};
    auto be32 = [&](int at) {
        return (std::uint32_t(h[at]) << 24) | (std::uint32_t(h[at + 1]) << 16) | (std::uint32_t(h[at + 2]) << 8) |
               std::uint32_t(h[at + 3]);
    };
    return std::make_pair(be32(16), be32(20));
}

struct SidePanelScreens : ::testing::Test {
    testing::TempHome home;
    platform::ScopedTestClock clock{NOW};
    fs::path screens = fs::path(KYB_BINARY_DIR) / "screens";

    void SetUp() override { ::setenv("KYB_DEMO_BAND", "1", 1); }
    void TearDown() override {
        ::unsetenv("KYB_DEMO_BAND");
        LIGHT = false;
    }

    // Runs the program's window on the scene and checks the picture it wrote.
    void take(const Shot& shot, const Scene& scene) {
        const fs::path picture = screens / (shot.name + ".png");
        fs::remove(picture);
        shell::WindowOptions options;
        options.title = "KYB-WOM 1.0.19 — stazione digitale";
        options.width = shot.width;
        options.height = shot.height;
        options.screenshot_mode = true;
        std::optional<int> code;
        const util::Status ran = shell::run(options, [&]() -> std::unique_ptr<shell::App> {
            auto app = KybApp::create(picture, [&](int c) { code = c; });
            app->theme = shot.light;
            return std::make_unique<Staged>(std::move(app), scene, shot.scroll_to_end);
        });
        ASSERT_TRUE(ran.ok()) << ran.error();
        EXPECT_EQ(code, 0) << shot.name;
        const auto size = png_size(picture);
        ASSERT_TRUE(size) << picture;
        EXPECT_EQ(*size, std::make_pair(std::uint32_t(shot.width), std::uint32_t(shot.height)));
    }
};

Caller caller(std::string call) {
    Caller c;
    c.call = std::move(call);
    return c;
}

Hound hound(std::string call, std::string locator, std::int32_t snr, std::uint8_t state) {
    Hound h;
    h.call = std::move(call);
    h.locator = std::move(locator);
    h.snr = snr;
    h.state = state;
    return h;
}

// Working DL2XYZ: its report arrived, R + report is on the air, two callers wait for the double reply.
void qso_scene(KybApp& app) {
    app.dx_call = "DL2XYZ";
    app.dx_grid = "JO62";
    app.dx_report = "-12";
    app.report_snr = -8;
    app.gen_msgs();
    app.tx_sel = 2;
    app.tx_parity = SLOT % 2;
    app.tx_enabled = true;
    app.tx_slot = SLOT;
    app.tx_text = app.tx_msgs[2];
    app.double_reply = true;
    app.callers = {caller("F5ZZ"), caller("EA3QQ")};
}

// Fox operation with two streams on the air and a queue in every state.
void fox_scene(KybApp& app) {
    app.fh_mode = 1;
    app.tx_freq = 300.0f;
    app.gen_msgs();
    app.tx_parity = SLOT % 2;
    app.tx_enabled = true;
    app.tx_slot = SLOT;
    app.hounds = {hound("Q9EZ", "EM79", -7, Hound::Answered), hound("F5ZZ", "JN18", 3, Hound::Waiting),
                  hound("EA3QQ", "JM19", -15, Hound::Acknowledged), hound("OH2AA", "KP20", 0, Hound::Finished)};
    app.hounds[0].report = "-08";
    app.hounds[2].report = "-16";
    app.hounds[2].their_report = "-11";
    app.multi_plan = {{"EA3QQ Q1KMN RR73", 300.0f}, {"Q9EZ Q1KMN -08", 360.0f}};
    app.tx_text = "EA3QQ Q1KMN RR73  |  Q9EZ Q1KMN -08";
}

// The confirm window over a QSO with QF2RTW, as the start-up option for it stages it.
void confirm_scene(KybApp& app) {
    app.dx_call = "QF2RTW";
    app.dx_grid = "JO62";
    app.dx_report = "-08";
    app.gen_msgs();
    app.tx_sel = 4;
    app.start_qso("QF2RTW", NOW - 150.0);
    app.log_draft = app.draft_entry();
}

void contest_confirm_scene(KybApp& app) {
    confirm_scene(app);
    app.log_draft->contest = "EU-VHF";
    app.log_draft->rst_sent = "59";
    app.log_draft->exch_sent = "0012 JN35AB";
    app.log_draft->rst_rcvd = "57";
    app.log_draft->exch_rcvd = "0031 JO62QM";
    app.log_draft->name = "Mario";
}

TEST_F(SidePanelScreens, DuringAQso) {
    take({"side-panel-qso-1100x720"}, qso_scene);
    take({"side-panel-qso-1100x720-end", 1100, 720, false, true}, qso_scene);
    take({"side-panel-qso-light-1440x900", 1440, 900, true}, qso_scene);
}

TEST_F(SidePanelScreens, FoxOperation) {
    take({"side-panel-fox-1100x720"}, fox_scene);
    take({"side-panel-fox-1440x900-end", 1440, 900, false, true}, fox_scene);
}

TEST_F(SidePanelScreens, ConfirmWindow) {
    take({"confirm-log-1100x720"}, confirm_scene);
    take({"confirm-log-contest-light-1440x900", 1440, 900, true}, contest_confirm_scene);
}

// The start-up options of the program stage these scenes themselves.
struct ScopedEnv {
    std::vector<std::string> names;
    explicit ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            ::setenv(name, value, 1);
            names.emplace_back(name);
        }
    }
    ~ScopedEnv() {
        for (const auto& name : names) ::unsetenv(name.c_str());
    }
};

TEST_F(SidePanelScreens, ConfirmWindowOfTheStartUpOption) {
    ScopedEnv env{{"KYB_SHOW_LOG", "1"}};
    take({"confirm-log-show-log-1440x900", 1440, 900}, [](KybApp&) {});
}

TEST_F(SidePanelScreens, LogTableOfTheDemonstrationContest) {
    ScopedEnv env{{"KYB_DEMO_CONTEST", "EU-VHF"}, {"KYB_DEMO_LOG", "1"}};
    take({"log-table-contest-1440x900", 1440, 900}, [](KybApp& app) {
        // One entry of each upload state, and one without a locator.
        if (app.log.size() < 3) return;
        app.log[0].uploaded = true;
        app.log[1].uploaded = false;
        app.log[2].grid.clear();
    });
}

}  // namespace
}  // namespace kyb_wom::app
