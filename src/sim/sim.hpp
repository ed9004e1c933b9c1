#pragma once
// The band simulator: a population of simulated stations, their per-period schedule (CQ calls, QSOs
// among themselves and with the operator, contest exchanges), the decodes of a period, their reactions
// to the operator's messages, and the receive audio of the simulated band. One value on the GUI thread;
// every choice comes from its own seeded generator, so the same seed and calls give the same band.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "contest/contest.hpp"
#include "sim/decode.hpp"

namespace kyb_wom::sim {

// ---- Mode constants (mode index 0 FT8, 1 FT4, 2 FT2)

struct ModeSpec {
    double period;          // s
    float tone_spacing;     // Hz, also the symbol rate
    std::size_t symbols;    // per transmission
    std::uint8_t tones;     // tone alphabet
    float station_spacing;  // least audio distance kept between stations: occupied bandwidth + 8 Hz
};

inline constexpr std::array<ModeSpec, 3> MODES = {{
    {15.0, 6.25f, 79, 8, 58.0f},
    {7.5, 125.0f / 6.0f, 105, 4, 91.333336f},
    {3.75, 125.0f / 3.0f, 105, 4, 174.66667f},
}};

// The constants of a mode index; an unknown index reads as FT8.
constexpr const ModeSpec& mode_spec(std::uint8_t mode) { return MODES[mode < MODES.size() ? mode : 0]; }

inline constexpr double SAMPLE_RATE = 12000.0;
inline constexpr float NOISE = 0.03f;  // standard deviation of the band noise; full scale is 1.0
inline constexpr std::size_t POPULATION = 26;
inline constexpr std::int64_t NO_PERIOD = std::numeric_limits<std::int64_t>::min();

// ---- Stations and transmissions

enum class CqKind : std::uint8_t { Plain = 0, Dx = 1, Pota = 2 };

// Silent; from period `next` on the station may start calling CQ.
struct Idle {
    std::int64_t next = 0;
    bool operator==(const Idle&) const = default;
};
// Calling CQ; `count` calls already made in this run.
struct Cq {
    std::uint32_t count = 0;
    bool operator==(const Cq&) const = default;
};
// In a QSO with another simulated station (`partner`) or with the operator (`with_me`, partner empty).
// `step` is the QSO step of the message sent next (1..5); `repeats` counts unanswered sends to the operator.
struct Qso {
    std::string partner;
    std::uint32_t repeats = 0;
    bool with_me = false;
    std::uint8_t step = 1;
    bool operator==(const Qso&) const = default;
};
using StationState = std::variant<Idle, Cq, Qso>;

struct Station {
    std::string call;  // unique among the stations
    std::string grid;  // four-character locator
    StationState state = Idle{};
    std::uint64_t parity = 0;  // transmits in periods of this parity
    float freq = 0.0f;         // Hz, tone 0
    float snr = 0.0f;          // dB in 2500 Hz; walks within -26..8 once the station has transmitted
    float dt = 0.0f;           // s; the signal starts 0.5 s + dt after the period start
    std::int32_t report = 0;   // dB, sent to the partner
    CqKind cq_kind = CqKind::Plain;
    bool operator==(const Station&) const = default;
};

struct Transmission {
    std::string call;
    std::string text;
    std::vector<std::uint8_t> tones;  // one per symbol
    float freq = 0.0f;                // Hz, tone 0
    std::int32_t snr = 0;             // dB
    float dt = 0.0f;                  // s, the station's dt plus this transmission's jitter
    bool operator==(const Transmission&) const = default;
};

// A call-sign prefix and the locators drawn with it.
struct PrefixRow {
    std::string_view prefix;
    std::string_view grids;  // four-character locators separated by single blanks
    std::size_t grid_count() const { return (grids.size() + 1) / 5; }
    std::string_view grid(std::size_t i) const { return grids.substr(i * 5, 4); }
};

inline constexpr std::array<PrefixRow, 32> PREFIXES = {{
    {"DL", "JO40 JO51 JN48 JO62 JO31"},
    {"DK", "JO44 JN58"},
    {"F", "JN18 IN88 JN03 JN25"},
    {"G", "IO91 IO83 JO01"},
    {"M", "IO92 IO70"},
    {"EA", "IN80 IM87 JM08"},
    {"I", "JN45 JN61 JN52 JN70 JN54"},
    {"IZ", "JN35 JN63"},
    {"OE", "JN78 JN67"},
    {"HB9", "JN47 JN36"},
    {"SP", "JO91 KO02"},
    {"OK", "JN79 JO70"},
    {"PA", "JO22 JO32"},
    {"ON", "JO20 JO10"},
    {"SM", "JO89 JP80"},
    {"OH", "KP20 KP11"},
    {"UR", "KN29 KO50"},
    {"YO", "KN34 KN15"},
    {"SV", "KM18 KM17"},
    {"9A", "JN75 JN95"},
    {"K", "FN42 EM79 DM79 EN52"},
    {"W", "FM18 EL96 CN87"},
    {"N", "EM12 FN31"},
    {"VE", "FN25 EN82"},
    {"JA", "PM95 QM07"},
    {"PY", "GG66 GG87"},
    {"LU", "GF05"},
    {"VK", "QF56 PF95"},
    {"ZS", "KG33"},
    {"4X", "KM72"},
    {"CT", "IM58"},
    {"EA8", "IL18"},
}};

// ---- The simulator

class Sim {
public:
    // A new simulator for the mode, its generator seeded from `seed` (0 counts as 1), already populated.
    static Sim create(std::uint64_t seed, std::uint8_t mode);

    // New mode and a fresh population; the generator and the contest carry on.
    void reset(std::uint8_t mode);
    // Replaces the stations with POPULATION new ones.
    void populate();
    // A call that no station has, with a locator of its prefix.
    std::pair<std::string, std::string> random_call();
    // Advances every station for `period` and plans its transmissions; `my_call` is the operator's call,
    // the partner of stations in a QSO with the operator.
    void build_schedule(std::int64_t period, std::string_view my_call);
    // The decodes of the scheduled period, ascending by frequency, each labelled `label`; also gives
    // simulated callers to some of the decoded CQs. Empty with no schedule.
    std::vector<Decode> decode(std::string_view label);
    // The operator sent `text` in a period of this parity on tx_freq Hz: simulated stations react.
    void hear_me(std::string_view text, std::uint64_t parity, float tx_freq);
    // Consecutive 12 kHz samples of the band from time t0 (seconds since 1970): noise plus the
    // transmissions of the scheduled period.
    void generate(double t0, std::span<float> out);

    // A frequency at least `spacing` Hz from every station, when 40 tries find one.
    float free_freq(float spacing);
    // Positions of the idle stations, ascending.
    std::vector<std::size_t> idle_stations() const;
    // Index of the station with this call.
    std::optional<std::size_t> find_station(std::string_view call) const;

    // One generator step: the new state.
    std::uint64_t draw();
    // One generator step as a uniform value in [0, 1) with 24 bits.
    float draw_u();

    const ModeSpec& spec() const { return mode_spec(mode); }

    std::vector<Station> stations;            // creation order
    std::vector<Transmission> transmissions;  // of the scheduled period, station order
    std::vector<double> phases;               // oscillator phase per transmission, radians
    std::uint64_t rng = 1;                    // never 0
    std::int64_t period = NO_PERIOD;          // the scheduled period; NO_PERIOD before the first schedule
    float noise = NOISE;
    std::uint8_t mode = 0;
    std::optional<contest::Contest> contest;  // written by whoever changes the running contest

private:
    void schedule_station(Station& st, std::int64_t period, std::string_view my_call, std::vector<Transmission>& out);
    void assign_caller(std::size_t cq_station);
    void answer_my_cq(std::uint64_t parity, float tx_freq);
    void hear_message(Station& st, std::uint8_t step);
};

// The generator's first state for a seed: (seed, or 1 for 0) × 0x9E3779B97F4A7C15 with the lowest bit set.
std::uint64_t seed_state(std::uint64_t seed);
// One xorshift step of a generator state.
std::uint64_t xorshift(std::uint64_t& state);
// The uniform value of a generator state.
float uniform_of(std::uint64_t x);

// Pseudo-random channel symbols of a message text carrying the real synchronisation arrays: the band's
// audio looks right on the waterfall, but the simulator never encodes its messages.
std::vector<std::uint8_t> make_tones(std::string_view text, std::uint8_t mode);

// The contest exchange a simulated station sends, derived from its call (and locator).
std::string station_exchange(contest::Contest contest, std::string_view call, std::string_view grid);

}  // namespace kyb_wom::sim
