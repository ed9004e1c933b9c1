// Building the application state inside the shell's creation callback.

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/layout.hpp"
#include "app/ui/theme.hpp"
#include "platform/datadir.hpp"
#include "platform/file_lock.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::app {

std::unique_ptr<KybApp> KybApp::create(std::optional<std::filesystem::path> screenshot, ExitHook exit_with) {
    // The atlas is built by the shell (or a test) after this; a shared, already built atlas is left alone.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (!atlas->IsBuilt()) install_fonts(atlas);
    // The dark look is installed first; the first frame applies the theme setting.
    LIGHT = false;
    setup_style();

    const double now = now_utc();
    std::unique_ptr<KybApp> app(new KybApp());
    auto [decode_tx, decode_rx] = util::channel<decoder::DecodeResult>();
    app->decode_tx = std::move(decode_tx);
    app->decode_rx = std::move(decode_rx);
    auto [cloud_tx, cloud_rx] = util::channel<cloudlog::CloudEvent>();
    app->cloud_tx = std::move(cloud_tx);
    app->cloud_rx = std::move(cloud_rx);

    // Seeded from the start time in milliseconds; FT8 until the settings say otherwise.
    app->sim = sim::Sim::create(util::sat_cast<std::uint64_t>(now * 1000.0), 0);
    app->theme = platform::env_var("KYB_THEME") == "light";
    app->screenshot = std::move(screenshot);
#ifdef KYB_TEST_SEAMS
    // Only a build for the tests lets its tests choose the servers that set the station's time base.
    if (auto servers = platform::env_var("KYB_NTP_SERVERS")) app->clock_servers = ntp::servers_from_text(*servers);
#endif
    app->exit_with = std::move(exit_with);
    app->exit_notice = [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        platform::message_box("KYB-WOM", text);
    };

    // Settings, station log, receive source and the scenes of the start-up variables.
    app->start_station(now);
    return app;
}

}  // namespace kyb_wom::app
