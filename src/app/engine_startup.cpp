// The start-up of the running station after the field defaults: saved settings, the station log, the
// receive source, and the scenes that the start-up environment variables stage; plus the replay of the
// simulated band that fills the lists and the waterfall from the first frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "logbook/log_file.hpp"
#include "platform/datadir.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::app {

namespace {
constexpr double REPLAY_SPAN = 36.0;
constexpr std::size_t GENERATE_BLOCK = 3000;  // 0.25 s at 12000 samples per second
constexpr double RATE = 12000.0;
constexpr float SHOW_CLOCK_SHIFT = 1.5f;

bool env_set(const char* name) { return platform::env_var(name).has_value(); }
}  // namespace

void KybApp::start_station(double now) {
    if (auto found = decoder::find_jt9("")) jt9_found = found->string();
    // Screenshot mode keeps the default field values and an empty log here, so a picture does not
    // depend on what this station has saved.
    if (!screenshot) {
        load_settings();
        logbook::LoadedLog loaded = logbook::read_log();
        log = std::move(loaded.entries);
        if (!loaded.problem.empty()) toast(loaded.problem, RED());
    }
    gen_msgs();

    if (env_set("KYB_DEMO_BAND")) {
        audio_source = 0;
        backfill(now);
    } else {
        slot = util::sat_cast<std::uint64_t>(std::floor(now / period_len()));
        build_schedule(slot);
        sim_time = now;
        // A source of 1 is left alone; with any other value the default input is opened, since no
        // device is named.
        if (audio_source != 1) set_source(1, std::nullopt);
    }

    if (!screenshot) {
        if (auto why = platform::env_var("KYB_JT_ERR"))
            toast("JTAlert: " + *why + ". Provo un altro modo; se JTAlert non vede KYB-WOM, chiudilo e riaprilo",
                  AMBER());
    }
    if (env_set("KYB_SHOW_CLOCK")) {
        show_clock = true;
        clock_manual = SHOW_CLOCK_SHIFT;
    }
    if (env_set("KYB_SHOW_ABOUT")) show_about = true;
}

void KybApp::backfill(double now) {
    const double len = period_len();
    // With 15 s periods and now = 1000, first is floor(964 / 15) = 64 and last is 66. The loop
    // replays the ended periods 64 and 65, and the running period 66, begun at 990, is handled
    // after it.
    const auto first = util::sat_cast<std::int64_t>(std::floor((now - REPLAY_SPAN) / len));
    const auto last = util::sat_cast<std::int64_t>(std::floor(now / len));
    const bool demo_tx = env_set("KYB_DEMO_TX");
    for (std::int64_t n = first; n < last; ++n) {
        sim.build_schedule(n, my_call);
        const double start = static_cast<double>(n) * len;
        // The first period usually began before the replay span, so its audio starts late: in the
        // same example at 964 instead of 960.
        const double t = std::max(now - REPLAY_SPAN, start);
        const bool own = demo_tx && n == last - 1;
        if (own) {
            // The last ended period is staged as the station's own transmission: the waterfall is
            // paused across its audio and its decodes are dropped below.
            waterfall.set_paused(true, t);
            tx_history.emplace_back(t, "TX  CQ " + my_call + " " + my_grid);
        }
        generate_range(t, start + len);
        waterfall.set_paused(false, start + len);
        std::vector<sim::Decode> decodes = sim.decode(fmt_time(start, "%H%M%S"));
        // Near time zero the replay reaches negative periods, which would wrap to huge numbers in
        // the unsigned cast, so their decodes are left out.
        if (!own && n >= 0) add_decodes(std::move(decodes), static_cast<std::uint64_t>(n), true);
    }
    // The running period gets audio only up to now and is not decoded here.
    sim.build_schedule(last, my_call);
    generate_range(static_cast<double>(last) * len, now);
    slot = static_cast<std::uint64_t>(std::max<std::int64_t>(last, 0));
    sim_time = now;
}

void KybApp::generate_range(double from, double to) {
    std::array<float, GENERATE_BLOCK> buffer{};
    while (to > from) {
        const auto n = std::min(util::sat_cast<std::size_t>(std::floor((to - from) * RATE)), GENERATE_BLOCK);
        // Less than one sample is left. Without this exit, from would no longer advance and the
        // loop would never end.
        if (n == 0) break;
        std::span<float> block(buffer.data(), n);
        // The buffer is reused for each block, so the previous block's samples are cleared first.
        std::fill(block.begin(), block.end(), 0.0f);
        sim.generate(from, block);
        waterfall.push(block, from);
        from += static_cast<double>(n) / RATE;
    }
}

}  // namespace kyb_wom::app
