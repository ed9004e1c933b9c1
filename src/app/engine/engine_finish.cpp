// The end of a QSO: the partner is cleared, waiting callers move into the multi-stream queue under the
// double reply, and a running contest answers its best waiting caller.

#include <fmt/format.h>

#include <algorithm>

#include "app/clock.hpp"
#include "app/engine/engine_rules.hpp"
#include "app/kyb_app.hpp"
#include "contest/contest.hpp"

namespace kyb_wom::app {

void KybApp::finish_qso(std::string text) {
    dx_call.clear();
    dx_grid.clear();
    dx_report.clear();
    dx_exchange2.clear();
    plain_report = false;
    qso_start.reset();
    repeat_count = 0;
    tx_sel = 5;

    const auto running = contest::from_byte(contest);
    if (double_reply && !running && fh_mode == 0) {
        const double now = now_utc();
        for (Caller& c : std::exchange(callers, {})) {
            if (recent_entry(c.call, std::nullopt, LATE_ACK_WINDOW, now)) continue;
            if (std::any_of(hounds.begin(), hounds.end(), [&](const Hound& h) { return h.call == c.call; })) continue;
            hounds.push_back(Hound{c.call, c.locator, "", "", now, c.snr, Hound::Waiting, 0});
        }
    }
    gen_msgs();

    if (running && qso_active) {
        if (auto best = contest_next_caller()) {
            handle_to_me(*best, false);
            if (!dx_call.empty()) return;
        }
    }
    if (qso_active) {
        const bool queue_waits =
            std::any_of(hounds.begin(), hounds.end(), [](const Hound& h) { return h.state != Hound::Finished; });
        toast(fmt::format("{}: {}", text, queue_waits ? "rispondo a chi è in coda" : "torno a chiamare CQ"), GREEN());
    } else {
        tx_enabled = false;
        toast(std::move(text), GREEN());
    }
}

}  // namespace kyb_wom::app
