// Closing the station: unkey and release the radio, stop the services, announce what companion programs
// have not heard yet, release the sound devices, and keep the settings.

#include <chrono>
#include <thread>
#include <vector>

#include "app/kyb_app.hpp"
#include "settings/settings.hpp"

namespace kyb_wom::app {

namespace {
constexpr auto PSK_FLUSH_WAIT = std::chrono::milliseconds(400);
constexpr auto ANNOUNCE_SPACING = std::chrono::milliseconds(300);
}  // namespace

void KybApp::on_exit() {
    // A QSO waiting for confirmation is a completed QSO: it goes into the log rather than being lost.
    log_at_exit();

    cat.reset();
    serial_ptt.reset();
    remote.reset();
    const bool had_reporter = reporter.has_value();
    reporter.reset();
    if (had_reporter) std::this_thread::sleep_for(PSK_FLUSH_WAIT);

    // QSOs not yet announced over UDP; without a link they are dropped, each still after its pause.
    udp_announce_at_exit([] { std::this_thread::sleep_for(ANNOUNCE_SPACING); });

    audio_out.reset();
    capture.reset();

    if (!screenshot) settings::save(settings_values());
}

}  // namespace kyb_wom::app
