// The radio's part of the frame: status copy, keying (worker or serial line), split, following the radio's
// band; and connecting, tuning and releasing the radio.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "instance/instance.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr double HOLD_AFTER_TUNE = 2.5;
constexpr double PTT_TAIL = 0.7;
constexpr double PTT_TEST_LIMIT = 60.0;

struct BandRange {
    double lo, hi;
};
constexpr std::array<BandRange, 12> BAND_RANGES = {{{1.8, 2.0},
                                                    {3.5, 4.0},
                                                    {5.25, 5.45},
                                                    {7.0, 7.3},
                                                    {10.1, 10.15},
                                                    {14.0, 14.35},
                                                    {18.068, 18.168},
                                                    {21.0, 21.45},
                                                    {24.89, 24.99},
                                                    {28.0, 29.7},
                                                    {50.0, 54.0},
                                                    {144.0, 148.0}}};

std::optional<std::uint64_t> band_of(double mhz) {
    for (std::size_t i = 0; i < BAND_RANGES.size(); ++i)
        if (mhz >= BAND_RANGES[i].lo && mhz <= BAND_RANGES[i].hi) return i;
    return std::nullopt;
}

std::uint64_t table_hz(std::uint64_t band, std::uint8_t mode) {
    return util::sat_round<std::uint64_t>(table_mhz(band, mode) * 1e6);
}

bool line_method(const cat::CatConfig& c) {
    return c.cat_ptt_method == cat::PttMethod::Dtr || c.cat_ptt_method == cat::PttMethod::Rts;
}

}  // namespace

void KybApp::cat_connect() {
    cat_release(cat::SWITCH_WAIT);
    cat_status = {};
    cat_config.cat_enabled = true;
    cat::WorkerEnv env;
    env.own_dir = instance::data_dir().value_or(std::filesystem::path());
    cat.emplace(cat::Cat::start(cat_config, std::move(env)));
}

void KybApp::cat_exit_commands() {
    if (!cat) return;
    cat->send(cat::cmd::Ptt{false});
    if (dial_restore) cat->send(cat::cmd::Freq{*std::exchange(dial_restore, std::nullopt)});
}

void KybApp::cat_release(std::chrono::milliseconds limit) {
    if (cat) {
        cat_exit_commands();
        cat->stop(limit);
        cat.reset();
    }
    // A restore left from this connection must not reach a later one, perhaps on another band.
    dial_restore.reset();
    cat_ptt_sent = false;
}

void KybApp::cat_disconnect() {
    cat_release(cat::SWITCH_WAIT);
    cat_config.cat_enabled = false;
    cat_status = cat::CatStatus{};
    cat_status.message = "Radio scollegata";
}

void KybApp::cat_tune_band(double now) {
    if (!cat) return;
    // The new band's frequency replaces the dial a transmission moved away from.
    dial_restore.reset();
    cat->send(cat::cmd::Freq{table_hz(band, mode)});
    const std::string_view mode_text = cat_config.cat_mode_ctl.mode_text();
    if (cat_config.cat_mode_ctl != cat::ModeCtl::None) cat->send(cat::cmd::Mode{std::string(mode_text)});
    cat_hold_until = now + HOLD_AFTER_TUNE;
}

namespace {

// The PTT test keys the radio for a minute at most, should the operator forget it.
void ptt_test_limit(KybApp& app, double now) {
    if (!app.ptt_test) {
        app.ptt_test_since.reset();
        return;
    }
    if (!app.ptt_test_since) app.ptt_test_since = now;
    if (now - *app.ptt_test_since >= PTT_TEST_LIMIT) {
        app.ptt_test = false;
        app.ptt_test_since.reset();
        app.toast("Prova PTT spenta dopo 60 s", AMBER());
    }
}

bool ptt_wanted(const KybApp& app, double now) {
    if (app.ptt_test || app.tune) return true;
    if (app.tx_slot != app.slot) return false;
    const double into = now - static_cast<double>(app.slot) * app.period_len();
    return into < static_cast<double>(mode_info(app.mode).tx_length()) + PTT_TAIL;
}

void split_step(KybApp& app, bool want, double now) {
    if (!app.cat) {
        app.ptt_applied = want;
    } else if (want != app.ptt_applied) {
        app.ptt_applied = want;
        const cat::CatConfig& c = app.cat_config;
        if (want && app.cat_status.connected && c.cat_split != cat::Split::None) {
            const double offset = std::floor(app.tx_freq / 500.0) * 500.0 - 1500.0;
            const std::uint64_t dial = app.cat_status.dial_hz.value_or(table_hz(app.band, app.mode));
            const std::uint64_t tx = util::sat_round<std::uint64_t>(std::max(0.0, static_cast<double>(dial) + offset));
            if (c.cat_split == cat::Split::Fake || c.cat_backend == cat::Backend::Hrd) {
                if (offset != 0.0) {
                    app.dial_restore = dial;
                    app.cat->send(cat::cmd::Freq{tx});
                }
            } else {
                app.cat->send(cat::cmd::Split{true, tx});
            }
            app.cat_hold_until = now + HOLD_AFTER_TUNE;
        } else if (!want && app.dial_restore) {
            app.cat->send(cat::cmd::Freq{*std::exchange(app.dial_restore, std::nullopt)});
            app.cat_hold_until = now + HOLD_AFTER_TUNE;
        }
    }
    if (app.dial_restore) app.cat_hold_until = std::max(app.cat_hold_until, now + 1.0);
}

void worker_ptt(KybApp& app, bool want) {
    if (!app.cat) return;
    const cat::CatConfig& c = app.cat_config;
    const bool by_worker =
        want && (c.cat_ptt_method == cat::PttMethod::Cat || (line_method(c) && c.cat_backend == cat::Backend::Hamlib));
    if (by_worker != app.cat_ptt_sent && app.cat_status.connected) {
        app.cat->send(cat::cmd::Ptt{by_worker});
        app.cat_ptt_sent = by_worker;
    }
}

void close_line(KybApp& app) {
    app.serial_ptt.reset();
    app.serial_ptt_state = false;
}

void serial_step(KybApp& app, bool want) {
    const cat::CatConfig& c = app.cat_config;
    const bool used = line_method(c) && !(app.cat && c.cat_backend == cat::Backend::Hamlib) && !app.screenshot;
    if (!used) {
        if (app.serial_ptt) close_line(app);
        return;
    }
    const std::string port = c.ptt_serial();
    const bool rts = c.cat_ptt_method == cat::PttMethod::Rts;
    // A line of another port or kind is released at once, also mid-transmission, so it is never left raised.
    if (app.serial_ptt && (app.serial_ptt->port() != util::trim(port) || app.serial_ptt->rts() != rts)) close_line(app);
    if (want == app.serial_ptt_state) return;
    app.serial_ptt_state = want;
    if (want && !app.serial_ptt) {
        auto opened = cat::SerialPtt::open(port, rts);
        if (opened)
            app.serial_ptt.emplace(std::move(opened.value()));
        else
            app.toast(fmt::format("PTT: {}", opened.error()), RED());
    }
    if (!app.serial_ptt) return;
    if (app.serial_ptt->set(want)) return;
    app.toast(fmt::format("PTT: {} non risponde", app.serial_ptt->port()), RED());
    // A line that could not be cleared is closed, which drops it.
    if (!want) app.serial_ptt.reset();
}

void follow_band(KybApp& app, double now) {
    if (!app.cat || !(now > app.cat_hold_until) || !app.cat_status.dial_hz) return;
    const auto found = band_of(static_cast<double>(*app.cat_status.dial_hz) / 1e6);
    if (found && *found != app.band) app.change_band_or_mode(*found, app.mode);
}

}  // namespace

void KybApp::radio_step(double now) {
    if (cat) cat_status = cat->snapshot();
    ptt_test_limit(*this, now);
    const bool want = ptt_wanted(*this, now);
    split_step(*this, want, now);
    worker_ptt(*this, want);
    serial_step(*this, want);
    follow_band(*this, now);
}

}  // namespace kyb_wom::app
