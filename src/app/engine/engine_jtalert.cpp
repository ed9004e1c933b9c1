// JTAlert seen from the engine: the companion process and the settings file it reads, kept in step with the
// UDP settings; whether JTAlert runs; and the one notice when it runs but cannot reach the station.

#include <fmt/format.h>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "jtalert/jtalert.hpp"

namespace kyb_wom::app {

namespace {
constexpr double CHECK_EVERY = 5.0;
constexpr double SEEN_FOR = 5.0;
// Each start may copy the whole program up to six times: a failing one is not repeated every check.
constexpr double COMPANION_RETRY = 60.0;
}  // namespace

bool KybApp::jtalert_can_serve() const { return udp_config.enabled && udp_config.jtalert && udp && !screenshot; }

void KybApp::jtalert_check(bool force) {
    if (!jtalert_can_serve()) {
        companion.reset();
        jtalert_status.clear();
        return;
    }
    const double now = now_utc();
    if (!force && now - companion_check_at < CHECK_EVERY) return;
    companion_check_at = now;

    jtalert::IniValues v;
    v.my_call = my_call;
    v.my_grid = my_grid;
    v.udp_host = udp_config.host;
    v.udp_port = udp_config.port;
    v.accept = udp_config.accept;
    v.mode = std::string(mode_info(mode).name);
    v.dial_hz = udp::mhz_to_hz(dial_mhz());
    const auto ini = jtalert::write_ini(v);

    if (!jtalert::running_as_wsjtx()) {
        if (companion && !companion->alive()) companion.reset();
        if (!companion) {
            if (companion_failed_at && now - *companion_failed_at < COMPANION_RETRY) return;
            auto started = jtalert::Companion::start();
            if (!started) {
                jtalert_status = started.error();
                companion_failed_at = now;
                return;
            }
            companion.emplace(std::move(*started));
            companion_failed_at.reset();
        }
    }
    jtalert_status =
        ini ? fmt::format("JTAlert può trovare KYB-WOM come configurazione WSJT-X \"{}\"", jtalert::rig_name())
            : fmt::format("File di configurazione per JTAlert non scritto: {}", ini.error());
}

bool KybApp::jtalert_open(bool force) {
    const double now = now_utc();
    if (!force && now - jtalert_checked_at <= SEEN_FOR) return jtalert_running;
    jtalert_running = !screenshot && !jtalert::processes_named({"jtalertv2.exe", "jtalert.exe"}).empty();
    jtalert_checked_at = now;
    return jtalert_running;
}

void KybApp::jtalert_step(double) {
    jtalert_check(false);
    if (jtalert_warned || screenshot || jtalert_can_serve()) return;
    if (!jtalert_open(false)) return;
    jtalert_warned = true;
    toast(fmt::format("JTAlert è aperto ma in KYB-WOM {} è spento: attivalo in Impostazioni › Rete UDP e riavvia "
                      "KYB-WOM",
                      udp_config.enabled ? "la Compatibilità JTAlert" : "il server UDP"),
          AMBER());
}

}  // namespace kyb_wom::app
