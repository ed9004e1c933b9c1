// The generator, the population of simulated stations, and the placement of stations on the band.

#include <cmath>
#include <tuple>

#include "sim/sim.hpp"

namespace kyb_wom::sim {
namespace {

constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ULL;
constexpr int FREQ_TRIES = 40;
constexpr float CQ_DX_CHANCE = 0.12f;
constexpr float CQ_POTA_CHANCE = 0.06f;
constexpr float START_CQ_CHANCE = 0.6f;

bool ends_in_digit(std::string_view text) { return !text.empty() && text.back() >= '0' && text.back() <= '9'; }

}  // namespace

// Xorshift maps a zero state to zero for good, so the final OR keeps the state odd whatever the
// product is. Seed 0 is taken as 1, so those two seeds give the same stream.
std::uint64_t seed_state(std::uint64_t seed) { return ((seed == 0 ? 1 : seed) * GOLDEN) | 1ULL; }

std::uint64_t xorshift(std::uint64_t& state) {
    std::uint64_t x = state;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    state = x;
    return x;
}

// The top 24 bits over 2^24, which a float holds exactly: the result runs from 0 up to
// 16777215/16777216 and is never 1.
float uniform_of(std::uint64_t x) { return static_cast<float>(x >> 40) * (1.0f / 16777216.0f); }

std::uint64_t Sim::draw() { return xorshift(rng); }

float Sim::draw_u() { return uniform_of(draw()); }

Sim Sim::create(std::uint64_t seed, std::uint8_t mode) {
    Sim sim;
    sim.mode = mode;
    sim.rng = seed_state(seed);
    sim.populate();
    return sim;
}

// The generator is not reseeded, so the new population continues the old stream. With NO_PERIOD
// set, `generate` gives only noise and `decode` gives nothing until `build_schedule` runs.
void Sim::reset(std::uint8_t new_mode) {
    mode = new_mode;
    transmissions.clear();
    phases.clear();
    period = NO_PERIOD;
    populate();
}

std::pair<std::string, std::string> Sim::random_call() {
    for (;;) {
        const PrefixRow& row = PREFIXES[draw() % PREFIXES.size()];
        // Drawn even when the prefix already ends in a digit and the value goes unused.
        const auto digit = static_cast<char>('0' + draw() % 10);
        const std::size_t letters = 2 + draw() % 2;
        std::string call(row.prefix);
        if (!ends_in_digit(row.prefix)) call += digit;
        for (std::size_t i = 0; i < letters; ++i) call += static_cast<char>('A' + draw() % 26);
        // Calls must stay unique: `find_station` returns the first match, so a second station with
        // the same call could never be reached.
        if (find_station(call)) continue;
        std::string grid(row.grid(draw() % row.grid_count()));
        return {std::move(call), std::move(grid)};
    }
}

void Sim::populate() {
    stations.clear();
    for (std::size_t index = 0; index < POPULATION; ++index) {
        Station st;
        std::tie(st.call, st.grid) = random_call();
        st.freq = free_freq(spec().station_spacing);
        st.snr = -22.0f + 26.0f * draw_u();
        st.dt = -0.2f + 1.3f * draw_u();
        if (draw_u() < CQ_DX_CHANCE) {
            st.cq_kind = CqKind::Dx;
        } else {
            // The second draw is taken only when DX fails, so POTA comes out at 0.88 × 0.06, about
            // 5% of the stations.
            st.cq_kind = draw_u() < CQ_POTA_CHANCE ? CqKind::Pota : CqKind::Plain;
        }
        if (draw_u() >= START_CQ_CHANCE) {
            st.state = Idle{0};
        } else {
            // Starting counts of 0 to 4 stagger the ends of the runs: with CQ_RUN at 8, a station
            // starting at 4 has four calls left, one at 0 has eight.
            st.state = Cq{static_cast<std::uint32_t>(draw() % 5)};
        }
        st.parity = index % 2;
        stations.push_back(std::move(st));
    }
}

float Sim::free_freq(float spacing) {
    for (int i = 0; i < FREQ_TRIES; ++i) {
        const float candidate = std::round(220.0f + 2630.0f * draw_u());
        bool clear = true;
        for (const Station& st : stations) {
            // Idle stations hold their frequency too, and a station already in the list that looks
            // for a new place is also kept away from its own old one.
            if (std::abs(st.freq - candidate) < spacing) {
                clear = false;
                break;
            }
        }
        if (clear) return candidate;
    }
    // On a crowded band the search gives up after FREQ_TRIES and takes a frequency unchecked, so
    // callers may get one that overlaps another station.
    return std::round(200.0f + 2700.0f * draw_u());
}

std::vector<std::size_t> Sim::idle_stations() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (std::holds_alternative<Idle>(stations[i].state)) out.push_back(i);
    }
    return out;
}

std::optional<std::size_t> Sim::find_station(std::string_view call) const {
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (stations[i].call == call) return i;
    }
    return std::nullopt;
}

}  // namespace kyb_wom::sim
