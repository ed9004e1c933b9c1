// The radio's part of the frame: status copy, keying (worker or serial line), split, following the radio's
// band; and connecting, tuning and releasing the radio.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "app/windows/cat_tab_logic.hpp"
#include "cat/keyed.hpp"
#include "instance/instance.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr double HOLD_AFTER_TUNE = 2.5;
constexpr double PTT_TAIL = 0.7;
constexpr double PTT_TEST_LIMIT = 60.0;
constexpr double SERIAL_UNKEY_RETRY = 0.5;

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
    cat_refusals_seen = 0;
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

bool KybApp::cat_release(std::chrono::milliseconds limit) {
    bool may_be_keyed = false;
    if (cat) {
        cat_exit_commands();
        const bool ended = cat->stop(limit);
        cat.reset();
        // A worker still stopping has not had the last word: what the radio last said counts.
        may_be_keyed = cat::keyed_carry().load() || (!ended && (cat_status.transmitting || cat_status.keyed_unwanted));
    }
    // A restore left from this connection must not reach a later one, perhaps on another band.
    dial_restore.reset();
    cat_ptt_sent = false;
    ptt_refusal.clear();
    return may_be_keyed;
}

bool KybApp::serial_unkey_retry(double now) {
    if (!serial_unkey) return true;
    auto opened = cat::SerialPtt::open(serial_unkey->port, serial_unkey->rts);
    if (!opened) {
        serial_unkey->at = now + SERIAL_UNKEY_RETRY;
        return false;
    }
    serial_unkey.reset();
    // Opening cleared the line; the port stays open for the next transmission unless the next step releases it.
    if (!serial_ptt) serial_ptt.emplace(std::move(opened.value()));
    return true;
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

// Everything that would put the station on the air stops: a transmission the radio did not key must not go on
// as if it were on the air, with its audio playing into a radio that is not transmitting.
void stop_keying(KybApp& app, const std::string& why) {
    app.stop_transmission();
    app.ptt_test = false;
    app.silence_tx_audio();
    app.toast(why, RED());
}

// A PTT on that the radio refused or never got, told once per refusal.
void refusal_step(KybApp& app) {
    if (!app.cat) return;
    const cat::CatStatus& s = app.cat_status;
    if (s.transmitting) app.ptt_refusal.clear();
    if (s.ptt_refusals <= app.cat_refusals_seen) return;
    app.cat_refusals_seen = s.ptt_refusals;
    app.ptt_refusal = s.message;
    stop_keying(app, s.message);
}

// While the radio stays keyed against our will the red notice stays up, unfaded; it goes once the radio is off.
void keyed_notice(KybApp& app, double now) {
    const bool shown = app.current_toast && app.current_toast->text == KEYED_UNWANTED;
    if ((app.cat && app.cat_status.keyed_unwanted) || app.serial_unkey) {
        if (shown)
            app.current_toast->time = now;
        else
            app.toast(KEYED_UNWANTED, RED());
    } else if (shown) {
        app.current_toast.reset();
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

void serial_step(KybApp& app, bool want, double now) {
    const cat::CatConfig& c = app.cat_config;
    const bool used = line_method(c) && !(app.cat && c.cat_backend == cat::Backend::Hamlib) && !app.screenshot;
    if (app.serial_unkey && now >= app.serial_unkey->at) (void)app.serial_unkey_retry(now);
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
        if (!opened) return stop_keying(app, fmt::format("PTT: {}", opened.error()));
        app.serial_ptt.emplace(std::move(opened.value()));
        app.serial_unkey.reset();  // opening cleared the line
    }
    if (!app.serial_ptt) return;
    if (app.serial_ptt->set(want)) return;
    const std::string notice = fmt::format("PTT: {} non risponde", app.serial_ptt->port());
    if (want) return stop_keying(app, notice);
    app.toast(notice, RED());
    // A line that could not be cleared is closed, which drops it, and the port is opened (and cleared) again
    // until that succeeds.
    app.serial_unkey = KybApp::SerialUnkey{app.serial_ptt->port(), app.serial_ptt->rts(), now + SERIAL_UNKEY_RETRY};
    app.serial_ptt.reset();
}

void follow_band(KybApp& app, double now) {
    if (!app.cat || !(now > app.cat_hold_until) || !app.cat_status.dial_hz) return;
    const auto found = band_of(static_cast<double>(*app.cat_status.dial_hz) / 1e6);
    if (found && *found != app.band) app.change_band_or_mode(*found, app.mode);
}

}  // namespace

void KybApp::radio_step(double now) {
    if (cat) cat_status = cat->snapshot();
    refusal_step(*this);
    keyed_notice(*this, now);
    ptt_test_limit(*this, now);
    const bool want = ptt_wanted(*this, now);
    split_step(*this, want, now);
    worker_ptt(*this, want);
    serial_step(*this, want, now);
    follow_band(*this, now);
}

}  // namespace kyb_wom::app
