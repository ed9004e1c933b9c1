// The start-up of the running station after the field defaults: saved settings, the station log, the
// receive source, and the scenes that the start-up environment variables stage; plus the replay of the
// simulated band that fills the lists and the waterfall from the first frame.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/windows/settings_tabs.hpp"
#include "cat/config.hpp"
#include "contest/contest.hpp"
#include "platform/datadir.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::app {

namespace {
constexpr double REPLAY_SPAN = 36.0;
constexpr std::size_t GENERATE_BLOCK = 3000;  // 0.25 s at 12000 samples per second
constexpr double RATE = 12000.0;
constexpr float SHOW_CLOCK_SHIFT = 1.5f;

// The start-up variables count as set with any value, an empty one too.
bool env_set(const char* name) { return platform::env_value(name).has_value(); }

// The demonstration contest log: the seventh QSO repeats the first.
struct DemoQso {
    std::string_view call, grid, report, exchange;
};
constexpr std::array<DemoQso, 7> DEMO_QSOS = {{{"Q9EZ", "EM79", "559", "OH"},
                                               {"QJ5VN", "JO40QC", "579", "0112"},
                                               {"QB1TMW", "PM95", "549", "0031"},
                                               {"QN2FH", "QF56", "539", "0008"},
                                               {"Q4DWR", "IO91WM", "589", "0205"},
                                               {"QM2LS", "GG66", "559", "0047"},
                                               {"Q9EZ", "EM79", "559", "OH"}}};
}  // namespace

void KybApp::start_station(double now) {
    if (auto found = decoder::find_jt9("")) jt9_found = platform::path_text(*found);
    std::string log_problem;
    if (!screenshot) {
        load_settings();
        log_problem = settings_start_notice();
        if (std::string log_read = read_log(); !log_read.empty())
            log_problem = log_problem.empty() ? std::move(log_read) : log_problem + "; " + log_read;
        load_import();
        // Without this the decode lists would call every station new after a restart, and a contest restored
        // from the settings would count its session's QSOs as not worked. A small import file has built it
        // already; a big one is still being read, and the log alone must count meanwhile.
        if (import_job) rebuild_worked();
    }
    gen_msgs();

    if (env_set("KYB_DEMO_BAND")) {
        audio_source = 0;
        backfill(now);
    } else {
        slot = util::sat_cast<std::uint64_t>(std::floor(now / period_len()));
        build_schedule(slot);
        sim_time = now;
        if (audio_source != 1) {
            auto kept = audio_device_kept;
            set_source(1, std::nullopt);
            audio_device_kept = std::move(kept);
        }
    }

    if (!screenshot) {
        if (auto why = platform::env_value("KYB_JT_ERR"))
            toast("JTAlert: " + *why + ". Provo un altro modo; se JTAlert non vede KYB-WOM, chiudilo e riaprilo",
                  AMBER());
    }

    // Posted after the notices of the receive path, which would otherwise replace it at once: the operator
    // must learn that the log or settings file was left alone and where the QSOs or the old settings are.
    if (!log_problem.empty()) toast(log_problem, RED());
    if (env_set("KYB_SHOW_CLOCK")) {
        show_clock = true;
        clock_manual = SHOW_CLOCK_SHIFT;
    }
    if (env_set("KYB_SHOW_ABOUT")) show_about = true;
    if (env_set("KYB_SHOW_LOG")) {
        dx_call = "QF2RTW";
        dx_grid = "JO62";
        dx_report = "-08";
        if (!log_draft) log_draft = draft_entry();
    }
    if (screenshot) {
        const auto demo = platform::env_value("KYB_DEMO_CONTEST");
        if (const auto c = demo ? contest::Contest::from_key(*demo) : std::nullopt) {
            demo_contest(*c, now);
            if (env_set("KYB_DEMO_LOG")) left_tab = LeftTab::Log;
        }
    }
    if (auto tab = platform::env_value("KYB_SETTINGS_TAB")) open_settings(settings_tab_of(*tab));
    if (screenshot) {
        const auto key = platform::env_value("KYB_DEMO_CAT");
        if (const auto backend = key ? cat::Backend::from_key(*key) : std::nullopt) {
            cat_config.cat_backend = *backend;
            cat_config.cat_split = cat::Split::Fake;
            cat_config.cat_ptt_method = cat::PttMethod::Dtr;
        }
    }
}

void KybApp::demo_contest(contest::Contest c, double now) {
    if (c == contest::Contest::EU_VHF) {
        band = 11;
        my_grid = "JN35AB";
    }
    set_contest(c);
    current_toast.reset();
    for (std::size_t k = 0; k < DEMO_QSOS.size(); ++k) {
        const DemoQso& q = DEMO_QSOS[k];
        dx_call = q.call;
        dx_grid = q.grid;
        dx_report = c == contest::Contest::ROUNDUP || c == contest::Contest::EU_VHF ? q.report : "";
        if (c == contest::Contest::FIELD_DAY) {
            dx_exchange2 = "3A OH";
        } else if (c == contest::Contest::EU_VHF) {
            const std::string grid6 = q.grid.size() == 4 ? fmt::format("{}MM", q.grid) : std::string(q.grid);
            dx_exchange2 = fmt::format("{:04} {}", 10 + k, grid6);
        } else {
            dx_exchange2 = q.exchange;
        }
        LogEntry e = draft_entry();
        e.time_off = now - 3000.0 + 300.0 * static_cast<double>(k);
        e.time_on = e.time_off - 60.0;
        e.time_text = fmt_time(e.time_off, "%d/%m/%Y %H:%M");
        e.mode = k == 2 || k == 5 ? "FT4" : "FT8";
        contest_check(e);
        log.push_back(std::move(e));
    }
    dx_call.clear();
    dx_grid.clear();
    dx_report.clear();
    dx_exchange2.clear();
    rebuild_worked();
    gen_msgs();
    if (audio_source == 0) {
        // The band is replayed once more for the contest into empty views: the replayed periods open with their
        // separators again, nothing of the first replay shows twice, and no waterfall row runs back in time.
        activity.clear();
        separator_period.reset();
        rx_list.clear();
        tags.clear();
        tx_history.clear();
        waterfall.clear();
        backfill(now);
    }
}

void KybApp::backfill(double now) {
    const double len = period_len();
    const auto first = util::sat_cast<std::int64_t>(std::floor((now - REPLAY_SPAN) / len));
    const auto last = util::sat_cast<std::int64_t>(std::floor(now / len));
    const bool demo_tx = env_set("KYB_DEMO_TX");
    for (std::int64_t n = first; n < last; ++n) {
        sim.build_schedule(n, my_call);
        const double start = static_cast<double>(n) * len;
        const double t = std::max(now - REPLAY_SPAN, start);
        const bool own = demo_tx && n == last - 1;
        if (own) {
            waterfall.set_paused(true, t);
            tx_history.emplace_back(t, "TX  CQ " + my_call + " " + my_grid);
        }
        generate_range(t, start + len);
        waterfall.set_paused(false, start + len);
        std::vector<sim::Decode> decodes = sim.decode(fmt_time(start, "%H%M%S"));
        if (!own && n >= 0) add_decodes(std::move(decodes), static_cast<std::uint64_t>(n), true);
    }
    sim.build_schedule(last, my_call);
    generate_range(static_cast<double>(last) * len, now);
    slot = static_cast<std::uint64_t>(std::max<std::int64_t>(last, 0));
    sim_time = now;
}

void KybApp::generate_range(double from, double to) {
    std::array<float, GENERATE_BLOCK> buffer{};
    while (to > from) {
        const auto n = std::min(util::sat_cast<std::size_t>(std::floor((to - from) * RATE)), GENERATE_BLOCK);
        if (n == 0) break;
        std::span<float> block(buffer.data(), n);
        std::fill(block.begin(), block.end(), 0.0f);
        sim.generate(from, block);
        waterfall.push(block, from);
        from += static_cast<double>(n) / RATE;
    }
}

}  // namespace kyb_wom::app
