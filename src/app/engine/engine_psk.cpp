// PSK Reporter: the worker follows the settings every frame, and decode intake hands it the spots.

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Seconds to wait after a failed start, so that a failing start is not repeated on every frame.
constexpr double START_RETRY = 30.0;
constexpr std::size_t LEARNT_LIMIT = 5000;

// Accepts at least three characters out of ASCII letters, digits and the slash, with both a letter
// and a digit among them.
bool plausible_call(std::string_view call) {
    bool digit = false, letter = false;
    for (char c : call) {
        const bool d = c >= '0' && c <= '9';
        const bool l = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!d && !l && c != '/') return false;
        digit |= d;
        letter |= l;
    }
    return call.size() >= 3 && digit && letter;
}

// A locator heard from a call: from a CQ, or from a three-word message ending in one.
void learn_spot_grid(std::unordered_map<std::string, std::string>& grids, const std::string& text) {
    if (auto cq = util::cq_caller(text)) {
        if (util::is_grid(cq->second)) grids[cq->first] = cq->second;
        return;
    }
    const auto words = util::split_ws(text);
    // In a message such as "K1ABC W9XYZ EN37" the second word is the sender, so the locator is
    // filed under W9XYZ.
    if (words.size() == 3 && util::is_grid(words[2])) grids[util::clean_call(words[1])] = words[2];
}

std::uint32_t clamp_u32(double v) {
    // The negated test also catches NaN, whose conversion to an integer would be undefined.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// Turning the setting off drops the reporter, and turning it on starts one again from here. While
// it runs, changed station data goes to the same reporter.
void KybApp::psk_step(double now) {
    if (!psk_enabled || screenshot) {
        reporter.reset();
        psk_status.reset();
        return;
    }
    pskreporter::Station station{util::to_upper(util::trim(my_call)), util::to_upper(util::trim(my_grid)),
                                 pskreporter::SOFTWARE, util::trim(psk_antenna)};
    // Joins the fields that can change while running; comparing it with psk_key sends the station
    // data once per change instead of every frame.
    std::string key = fmt::format("{}|{}|{}", station.call, station.grid, station.antenna);
    if (!reporter) {
        if (now < psk_retry_at) return;
        auto started = pskreporter::Reporter::start(station, psk_collector, pskreporter::SEND_INTERVAL);
        if (!started) {
            // A failed start leaves a status that carries only the error, and it stays visible
            // until the next attempt.
            psk_status = pskreporter::Status{};
            psk_status->error = started.error();
            psk_retry_at = now + START_RETRY;
            return;
        }
        reporter.emplace(std::move(*started));
        psk_key = std::move(key);
    } else if (key != psk_key) {
        reporter->send(std::move(station));
        psk_key = std::move(key);
    }
    psk_status = reporter->snapshot();
}

void KybApp::report_spots(const std::vector<sim::Decode>& decodes, std::uint64_t period) {
    const double dial_hz = dial_mhz() * 1'000'000.0;
    const std::uint32_t time = clamp_u32(std::floor(static_cast<double>(period) * period_len()));
    const std::string mode_name(mode_info(mode).name);
    for (const sim::Decode& d : decodes) {
        if (d.own) continue;
        // Learning comes before the filters below, so locators are gathered even without a
        // reporter, and a locator in this very message already goes out with its spot.
        learn_spot_grid(spot_grids, d.text);
        if (!reporter || d.text.find('<') != std::string::npos || !util::message_step(d.text)) continue;
        const auto from = util::sender(d.text);
        if (!from || !plausible_call(*from)) continue;
        auto grid = spot_grids.find(*from);
        // The spot's frequency is dial plus audio offset: 14.074 MHz and 1500 Hz give 14075500.
        reporter->send(pskreporter::Spot{*from, grid == spot_grids.end() ? std::string() : grid->second, mode_name,
                                         clamp_u32(std::round(dial_hz + static_cast<double>(d.freq))), d.snr, time});
    }
    // The whole map goes at once; locators are then learnt anew as stations are heard.
    if (spot_grids.size() > LEARNT_LIMIT) spot_grids.clear();
}

}  // namespace kyb_wom::app
