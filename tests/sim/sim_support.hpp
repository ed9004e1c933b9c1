#pragma once
// Small builders for simulator tests: a simulator with hand-made stations, and state checks.

#include <string>
#include <variant>

#include "sim/sim.hpp"

namespace kyb_wom::sim::testing {

inline constexpr const char* MY_CALL = "IU2ABC";
// An FT8 period number of 2023 (even).
inline constexpr std::int64_t BASE_PERIOD = 1'700'000'000 / 15 + 1;

inline Station station(std::string call, std::string grid, StationState state, std::uint64_t parity = 0,
                       float freq = 1000.0f, float snr = 0.0f) {
    Station st;
    st.call = std::move(call);
    st.grid = std::move(grid);
    st.state = std::move(state);
    st.parity = parity;
    st.freq = freq;
    st.snr = snr;
    return st;
}

// A simulator of the given seed whose population is replaced by `stations`.
inline Sim sim_with(std::uint64_t seed, std::vector<Station> stations, std::uint8_t mode = 0,
                    std::optional<contest::Contest> contest = std::nullopt) {
    Sim sim = Sim::create(seed, mode);
    sim.stations = std::move(stations);
    sim.contest = contest;
    return sim;
}

inline std::string state_text(const StationState& s) {
    if (const auto* i = std::get_if<Idle>(&s)) return "idle " + std::to_string(i->next);
    if (const auto* c = std::get_if<Cq>(&s)) return "cq " + std::to_string(c->count);
    const auto& q = std::get<Qso>(s);
    return "qso " + (q.partner.empty() ? std::string("-") : q.partner) + " " + std::to_string(q.repeats) + " " +
           std::to_string(q.with_me ? 1 : 0) + " " + std::to_string(q.step);
}

}  // namespace kyb_wom::sim::testing
