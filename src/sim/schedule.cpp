// The per-period schedule: each station's next state and the message it sends, and the channel symbols.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "encode/encode.hpp"
#include "sim/rules.hpp"
#include "sim/sim.hpp"
#include "util/messages.hpp"

namespace kyb_wom::sim {
namespace {

constexpr float CQ_START_CHANCE = 0.25f;
constexpr std::uint32_t CQ_RUN = 8;
constexpr float REPEAT_CHANCE = 0.1f;
constexpr std::uint32_t WITH_ME_SENDS = 5;  // unanswered sends before the station gives up
constexpr float SNR_MIN = -26.0f;
constexpr float SNR_MAX = 8.0f;

// Sum of four uniform draws, centred and scaled to a standard deviation close to `sigma`.
float four_draw_spread(Sim& sim, float sigma) {
    const float u1 = sim.draw_u();
    const float u2 = sim.draw_u();
    const float u3 = sim.draw_u();
    const float u4 = sim.draw_u();
    // One uniform draw has variance 1/12, so four sum to 1/3 and a deviation of 0.577, which 1.732
    // brings to about 1. The result is bounded at ±3.46 sigma: for 1.6 dB, about ±5.5 dB.
    return (u1 + u2 + u3 + u4 - 2.0f) * 1.732f * sigma;
}

std::string cq_message(const Station& st, MaybeContest contest) {
    // A running contest overrides the station's own CQ kind.
    if (contest) return fmt::format("CQ {} {} {}", contest->cq_word(), st.call, st.grid);
    switch (st.cq_kind) {
        case CqKind::Dx:
            return fmt::format("CQ DX {} {}", st.call, st.grid);
        case CqKind::Pota:
            return fmt::format("CQ POTA {} {}", st.call, st.grid);
        case CqKind::Plain:
            break;
    }
    return fmt::format("CQ {} {}", st.call, st.grid);
}

std::string qso_message(const Station& st, const Qso& qso, MaybeContest contest, std::string_view my_call) {
    // A QSO with the operator is stored with an empty partner, so the call comes from `my_call` at
    // the time of sending.
    const std::string_view partner = qso.with_me ? my_call : std::string_view(qso.partner);
    if (contest) {
        const std::string rst = contest::contest_rst(*contest, st.report);
        const std::string exchange = station_exchange(*contest, st.call, st.grid);
        const auto slots = contest::messages(*contest, st.call, st.grid, partner, rst, exchange, std::nullopt);
        // Steps count from 1 and slots from 0; a step outside 1 to 5 gives an empty text instead
        // of an index out of range.
        return qso.step >= 1 && qso.step <= 5 ? slots[qso.step - 1] : std::string();
    }
    const std::string report = util::fmt_report(st.report);
    switch (qso.step) {
        case 1:
            return fmt::format("{} {} {}", partner, st.call, st.grid);
        case 2:
            return fmt::format("{} {} {}", partner, st.call, report);
        case 3:
            return fmt::format("{} {} R{}", partner, st.call, report);
        case 4:
            return fmt::format("{} {} RR73", partner, st.call);
        default:
            return fmt::format("{} {} 73", partner, st.call);
    }
}

// Wraps modulo 2^32. The exchange derives from this hash alone, so a station repeats the same one
// in every message without storing it.
std::uint32_t call_hash(std::string_view call) {
    std::uint32_t h = 7;
    for (unsigned char b : call) h = h * 31 + b;
    return h;
}

// The US state or Canadian province a call's hash stands for, when the call is from there.
std::optional<std::string_view> state_of(std::string_view call, std::uint32_t h) {
    static constexpr std::array<std::string_view, 10> US_STATES = {"MA", "OH", "CO", "WI", "VA",
                                                                   "FL", "WA", "TX", "CT", "NY"};
    const std::string country = util::country_of(call);
    if (country == "Canada") return h % 2 == 0 ? "QC" : "ON";
    // Must match the spelling `util::country_of` returns; with any other the call counts as having
    // no state.
    if (country == "Stati Uniti") return US_STATES[h % 10];
    return std::nullopt;
}

}  // namespace

std::string station_exchange(contest::Contest contest, std::string_view call, std::string_view grid) {
    static constexpr std::array<std::string_view, 4> FD_CLASSES = {"A", "B", "D", "E"};
    static constexpr std::array<std::string_view, 5> FD_SECTIONS = {"EMA", "OH", "CO", "WI", "VA"};
    const std::uint32_t h = call_hash(call);
    const auto state = state_of(call, h);
    switch (contest) {
        case contest::Contest::ROUNDUP:
            return state ? std::string(*state) : fmt::format("{:04}", h % 400 + 1);
        case contest::Contest::FIELD_DAY:
            if (!state) return "1D DX";
            // The state only decides whether this form is used. For h = 38: 38 % 5 + 1 = 4, (38 /
            // 7) % 4 = 1 gives B, 38 % 5 = 3 gives WI, so "4B WI".
            return fmt::format("{}{} {}", h % 5 + 1, FD_CLASSES[(h / 7) % 4], FD_SECTIONS[h % 5]);
        case contest::Contest::EU_VHF:
            // For h = 30 and grid JO62: serial 0031, 30 % 24 = 6 gives G, 30 / 24 = 1 gives B, so
            // "0031 JO62GB". The added letters stay within A to X.
            return fmt::format("{:04} {}{}{}", h % 400 + 1, grid, static_cast<char>('A' + h % 24),
                               static_cast<char>('A' + (h / 24) % 24));
        case contest::Contest::WW_DIGI:
        case contest::Contest::ARRL_DIGI:
        case contest::Contest::NA_VHF:
            break;
    }
    return std::string(grid);
}

// The symbols between the sync groups are not an encoding of the text but pseudo-random values
// seeded by its hash. Equal texts give equal tones, and the simulator's own generator is not
// advanced.
std::vector<std::uint8_t> make_tones(std::string_view text, std::uint8_t mode) {
    std::uint64_t h = 0x14650FB0739D0383ULL;
    for (unsigned char b : text) h = (h ^ b) * 0x100000001B3ULL;
    std::uint64_t state = seed_state(h);
    const ModeSpec& m = mode_spec(mode);
    std::vector<std::uint8_t> tones(m.symbols);
    for (auto& t : tones) t = static_cast<std::uint8_t>(xorshift(state) % m.tones);
    // The sync groups overwrite symbols already filled in, so this has to follow the random fill.
    if (m.tones == 8) {
        for (std::size_t start : encode::FT8_SYNC_POS) {
            std::copy(encode::FT8_SYNC.begin(), encode::FT8_SYNC.end(), tones.begin() + start);
        }
    } else {
        // The 105-symbol layout: a rise symbol, the 103 symbols of the FT4 frame, a fall symbol.
        for (std::size_t i = 0; i < encode::FT4_SYNC.size(); ++i) {
            const auto& sync = encode::FT4_SYNC[i];
            std::copy(sync.begin(), sync.end(), tones.begin() + 1 + encode::FT4_SYNC_POS[i]);
        }
    }
    return tones;
}

// Each call moves the stations on by one period, so it should run once per period: a second call
// for the same one would advance them twice. `phases` is rebuilt with `transmissions` because
// `generate` pairs them by index.
void Sim::build_schedule(std::int64_t p, std::string_view my_call) {
    std::vector<Transmission> out;
    for (Station& st : stations) schedule_station(st, p, my_call, out);
    transmissions = std::move(out);
    phases.assign(transmissions.size(), 0.0);
    period = p;
}

void Sim::schedule_station(Station& st, std::int64_t p, std::string_view my_call, std::vector<Transmission>& out) {
    const std::uint64_t parity = parity_of(p);
    if (const auto* idle = std::get_if<Idle>(&st.state); idle && idle->next <= p) {
        if (draw_u() < CQ_START_CHANCE) {
            st.freq = free_freq(spec().station_spacing);
            st.state = Cq{0};
            // Taking the current parity lets the station send its first CQ in this very period, as
            // the check below then passes.
            st.parity = parity;
        }
    }
    if (st.parity != parity || std::holds_alternative<Idle>(st.state)) return;

    std::string text;
    if (const auto* cq = std::get_if<Cq>(&st.state)) {
        // The text is made before the state moves on: the state names the message due now, and
        // what follows sets the one for the station's next turn.
        text = cq_message(st, contest);
        // Counts 0 to 7 make the eight calls of a run; at 7 the station sends its last and rests
        // until p + 4 to p + 16.
        if (cq->count + 1 < CQ_RUN) {
            st.state = Cq{cq->count + 1};
        } else {
            st.state = Idle{p + 4 + static_cast<std::int64_t>(draw() % 13)};
        }
    } else {
        // A copy, since assigning `st.state` below destroys the Qso inside it while its partner is
        // still needed.
        const Qso qso = std::get<Qso>(st.state);
        text = qso_message(st, qso, contest, my_call);
        const std::uint8_t limit = last_step(contest);
        if (qso.with_me) {
            // The message already built still goes out; the station calls CQ from its next turn.
            // `hear_message` stores a fresh Qso when the operator's answer fits, which sets the
            // count back to 0.
            if (qso.repeats >= WITH_ME_SENDS) {
                st.state = Cq{0};
            } else if (qso.step < limit) {
                // The step stays as it is: with the operator only `hear_message` moves it on, so
                // the same message is repeated until then.
                std::get<Qso>(st.state).repeats += 1;
            } else {
                st.state = Idle{p + 2 + static_cast<std::int64_t>(draw() % 7)};
            }
        } else if (draw_u() >= REPEAT_CHANCE) {
            // The partner's message lies between two of ours.
            const std::uint8_t next =
                qso.step == 1 && locator_exchange(contest) ? 4 : static_cast<std::uint8_t>(qso.step + 2);
            if (next <= limit) {
                st.state = Qso{qso.partner, 0, false, next};
            } else if (qso.step == 4 || (contest && qso.step == 3)) {
                st.state = Cq{0};
            } else {
                st.state = Idle{p + 3 + static_cast<std::int64_t>(draw() % 10)};
            }
        }
    }

    // The SNR is stored back, so it drifts from one transmission to the next and needs the clamp;
    // the time jitter is added to this transmission only and leaves `st.dt` unchanged.
    st.snr = std::clamp(st.snr + four_draw_spread(*this, 1.6f), SNR_MIN, SNR_MAX);
    const float jitter = four_draw_spread(*this, 0.04f);
    out.push_back(Transmission{st.call, text, make_tones(text, mode), st.freq,
                               static_cast<std::int32_t>(std::lround(st.snr)), st.dt + jitter});
}

}  // namespace kyb_wom::sim
