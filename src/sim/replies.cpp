// What the simulator reports for a period and how its stations react to the operator.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "sim/rules.hpp"
#include "sim/sim.hpp"
#include "util/messages.hpp"

namespace kyb_wom::sim {
namespace {

constexpr std::int32_t SURE_ABOVE = -21;  // decoded whenever the jittered SNR is above this
constexpr std::int32_t MAYBE_FROM = -24;  // decoded half of the time from here to SURE_ABOVE
constexpr float MAYBE_CHANCE = 0.5f;
constexpr float CALLER_CHANCE = 0.3f;  // a decoded CQ gets a simulated caller
constexpr float ANSWER_MY_CQ_CHANCE = 0.6f;
constexpr float HEAR_CHANCE = 0.88f;
constexpr float MY_CALLER_DT = 0.3f;

// Steps of a new QSO between simulated stations: (caller, CQ station).
std::pair<std::uint8_t, std::uint8_t> opening_steps(MaybeContest c) {
    if (locator_exchange(c)) return {1, 3};
    if (exchange_first(c)) return {2, 3};
    return {1, 2};
}

// A report in -20..+5 dB for QSOs among simulated stations.
std::int32_t peer_report(std::uint64_t x) { return static_cast<std::int32_t>(x % 26) - 20; }
// A report in -18..+2 dB sent to the operator.
std::int32_t my_report(std::uint64_t x) { return static_cast<std::int32_t>(x % 21) - 18; }

bool in_qso_with_me(const Station& st) {
    const auto* q = std::get_if<Qso>(&st.state);
    return q && q->with_me;
}

}  // namespace

std::vector<Decode> Sim::decode(std::string_view label) {
    std::vector<Decode> out;
    if (period == NO_PERIOD) return out;
    for (const Transmission& tx : transmissions) {
        const std::int32_t snr = tx.snr + static_cast<std::int32_t>(draw() % 3) - 1;
        const bool decoded = snr > SURE_ABOVE || (snr >= MAYBE_FROM && draw_u() < MAYBE_CHANCE);
        if (!decoded) continue;
        Decode d;
        d.label = std::string(label);
        d.text = tx.text;
        d.period = static_cast<std::uint64_t>(period);
        d.snr = snr;
        // Adding +0 turns the -0 of a small negative offset into 0, so lists never show "-0.0".
        d.dt = std::round(tx.dt * 10.0f) / 10.0f + 0.0f;
        d.freq = tx.freq;
        out.push_back(std::move(d));
    }
    std::stable_sort(out.begin(), out.end(), [](const Decode& a, const Decode& b) { return a.freq < b.freq; });

    for (const Decode& d : out) {
        if (d.text.size() <= 2 || !d.text.starts_with("CQ ")) continue;
        const auto caller = util::cq_caller(d.text);
        if (!caller) continue;
        if (draw_u() >= CALLER_CHANCE) continue;
        const auto cq = find_station(caller->first);
        // A station whose run ended with this call is idle already and gets nobody.
        if (cq && std::holds_alternative<Cq>(stations[*cq].state)) assign_caller(*cq);
    }
    return out;
}

void Sim::assign_caller(std::size_t cq_index) {
    const auto idle = idle_stations();
    if (idle.empty()) return;
    const std::size_t caller_index = idle[draw() % idle.size()];
    const std::int32_t cq_report = peer_report(draw());
    const std::int32_t caller_report = peer_report(draw());
    const float freq = free_freq(spec().station_spacing);
    const auto [caller_step, cq_step] = opening_steps(contest);

    Station& cq = stations[cq_index];
    Station& caller = stations[caller_index];
    caller.parity = 1 - cq.parity % 2;
    caller.freq = freq;
    caller.report = caller_report;
    caller.state = Qso{cq.call, 0, false, caller_step};
    cq.report = cq_report;
    cq.state = Qso{caller.call, 0, false, cq_step};
}

void Sim::hear_me(std::string_view text, std::uint64_t parity, float tx_freq) {
    const auto step = contest::step(text);
    if (!step) return;
    if (*step == 0) {
        answer_my_cq(parity, tx_freq);
        return;
    }
    const auto to = util::addressee(text);
    if (!to) return;
    const auto index = find_station(*to);
    if (!index) return;
    hear_message(stations[*index], *step);
}

void Sim::answer_my_cq(std::uint64_t parity, float tx_freq) {
    if (std::any_of(stations.begin(), stations.end(), in_qso_with_me)) return;
    if (draw_u() >= ANSWER_MY_CQ_CHANCE) return;
    const auto idle = idle_stations();
    std::size_t index = 0;
    if (!idle.empty()) {
        index = idle[draw() % idle.size()];
    } else {
        Station st;
        std::tie(st.call, st.grid) = random_call();
        st.dt = MY_CALLER_DT;
        st.cq_kind = CqKind::Plain;
        stations.push_back(std::move(st));
        index = stations.size() - 1;
    }
    const float u1 = uniform_of(draw());
    const std::uint64_t x2 = draw();
    const float u3 = uniform_of(draw());
    Station& st = stations[index];
    st.freq = std::clamp(tx_freq + std::round(360.0f * u1 - 180.0f), 200.0f, 2900.0f);
    st.report = my_report(x2);
    st.snr = 18.0f * u3 - 18.0f;
    st.parity = 1 - parity % 2;
    st.state = Qso{"", 0, true, static_cast<std::uint8_t>(exchange_first(contest) ? 2 : 1)};
}

void Sim::hear_message(Station& st, std::uint8_t step) {
    const std::uint64_t x1 = draw();
    const bool heard = draw_u() < HEAR_CHANCE;
    if (std::holds_alternative<Cq>(st.state)) {
        // The operator answers the CQ: with the locator, or with the exchange where that comes first.
        const std::uint8_t first_answer = exchange_first(contest) ? 2 : 1;
        if (step == first_answer && heard) {
            st.report = my_report(x1);
            st.state = Qso{"", 0, true, answer_step(contest, step)};
        }
        return;
    }
    auto* qso = std::get_if<Qso>(&st.state);
    if (!qso || !qso->with_me) return;
    const std::uint8_t limit = last_step(contest);
    if (heard && step == answer_step(contest, qso->step)) {
        if (step >= limit) {
            st.state = Cq{0};
        } else {
            st.state = Qso{"", 0, true, static_cast<std::uint8_t>(step + 1)};
        }
    } else if (step >= 5 && qso->step > 3) {
        st.state = Cq{0};
    }
}

}  // namespace kyb_wom::sim
