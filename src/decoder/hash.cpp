// Putting a known call in place of "<...>": each candidate message is encoded again and its tones are compared
// with the tone powers of the received audio at the decode's time and frequency.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "decoder/decoder.hpp"
#include "decoder/hash_steps.hpp"
#include "encode/encode.hpp"

namespace kyb_wom::decoder {

namespace {

// Matched literally in the message text, so a call that is already written out between angle
// brackets is left alone.
constexpr std::string_view HASH = "<...>";
constexpr std::size_t MAX_CALLS = 400;
constexpr double SAMPLE_RATE = 12000.0;
// Each PowerTable row sums to 1, so a symbol without a clear tone gives about 1/8 = 0.125 with
// eight tones and 1/4 = 0.25 with four. The sync mean has to lie above both before an alignment
// counts as the signal.
constexpr double MIN_SYNC = 0.3;
constexpr double MIN_SCORE = 0.85;
constexpr double MIN_MARGIN = 0.12;
// Four steps of an eighth on each side cover half a symbol early to half a symbol late. With the
// five frequency offsets, in Hz, that makes 9 * 5 = 45 tables for one resolution.
constexpr int TIME_STEPS = 4;  // each side of the nominal start, an eighth of a symbol apart
constexpr std::array<double, 5> FREQ_OFFSETS{-1.0, -0.5, 0.0, 0.5, 1.0};

struct ModeShape {
    std::size_t samples_per_symbol;
    std::size_t tones;
    std::size_t start_shift;  // the ramp symbol before FT4 and FT2 transmissions
};

// Samples are counted at 12000 per second, and the tone spacing follows from the symbol length:
// 12000 / 1920 = 6.25 Hz for the default shape, 12000 / 576 = 20.83 Hz for FT4.
ModeShape shape_of(int mode) {
    switch (mode) {
        case MODE_FT4:
            return {576, 4, 576};
        case MODE_FT2:
            return {288, 4, 288};
        default:
            return {1920, 8, 0};
    }
}

// Expands the start of each sync block into single symbol indexes. Indexes at or past n are
// dropped, because mean_at() uses the positions unchecked to index both the power table and the
// symbols.
std::vector<std::size_t> sync_positions(int mode, std::size_t n) {
    std::vector<std::size_t> out;
    auto add = [&](auto starts, std::size_t len) {
        for (std::size_t s : starts)
            for (std::size_t i = s; i < s + len; ++i)
                if (i < n) out.push_back(i);
    };
    if (mode == MODE_FT8)
        add(encode::FT8_SYNC_POS, encode::FT8_SYNC.size());
    else
        add(encode::FT4_SYNC_POS, encode::FT4_SYNC[0].size());
    return out;
}

// The complement of the sync positions. Sync symbols are the same in every candidate and would
// only pull the scores together, so candidates are compared on these positions alone.
std::vector<std::size_t> data_positions(const std::vector<std::size_t>& sync, std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i)
        if (std::find(sync.begin(), sync.end(), i) == sync.end()) out.push_back(i);
    return out;
}

// The text with its first "<...>" replaced by "<call>".
std::string fill_first(std::string_view text, std::string_view call) {
    std::string out(text);
    // Without a placeholder the text comes back unchanged. The inserted call is no longer "<...>",
    // so a second application fills the second placeholder.
    if (auto at = out.find(HASH); at != std::string::npos) out.replace(at, HASH.size(), "<" + std::string(call) + ">");
    return out;
}

struct Candidate {
    std::string text;
    encode::Symbols symbols;
};

void add_candidate(std::vector<Candidate>& list, std::string text, int mode) {
    // Repeats are looked up by text before encoding, which saves encoding the same message twice.
    // A text the encoder rejects never enters the list, so every candidate has symbols to compare.
    for (const auto& c : list)
        if (c.text == text) return;
    auto symbols = encode::tones(text, mode);
    if (symbols) list.push_back({std::move(text), std::move(*symbols)});
}

std::vector<Candidate> build_candidates(std::string_view text, int mode, std::span<const std::string> calls) {
    std::vector<Candidate> out;
    // The limit keeps the head of the list, so the order of the calls decides which ones are tried
    // when there are more than 400.
    const std::size_t count = std::min(calls.size(), MAX_CALLS);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& c = calls[i];
        // A call that already stands in the message is taken as the other party and not tried for
        // the placeholder. This is a substring test.
        if (c.empty() || text.find(c) != std::string_view::npos) continue;
        std::string s = fill_first(text, c);
        if (s.find(HASH) == std::string::npos) {
            add_candidate(out, std::move(s), mode);
            continue;
        }
        // Two hashed calls: pair this call with the DX call and the own call, which lead the list.
        for (std::size_t j = 0; j < std::min<std::size_t>(2, calls.size()); ++j) {
            // With calls A and B and the text "<...> <...>", A gives "<B> <A>" and then "<A> <B>".
            // When B's turn comes, the same two texts arise again and add_candidate() drops them.
            // A single call leaves no pair and so no candidate.
            const std::string& d = calls[j];
            if (d.empty() || d == c) continue;
            add_candidate(out, fill_first(fill_first(text, d), c), mode);
            add_candidate(out, fill_first(fill_first(text, c), d), mode);
        }
    }
    return out;
}

// Tone powers of every symbol at one alignment, each row summing to 1.
class PowerTable {
public:
    PowerTable(std::span<const float> audio, long start, double f0, std::size_t n, const ModeShape& m, double spacing)
        : tones_(m.tones), p_(n * m.tones) {
        // Signed arithmetic is needed here, since an early alignment can put the first symbol
        // before sample 0.
        const long N = static_cast<long>(m.samples_per_symbol);
        for (std::size_t s = 0; s < n; ++s) {
            const long first = start + static_cast<long>(s) * N;
            float* row = &p_[s * tones_];
            double sum = 0.0;
            for (std::size_t t = 0; t < tones_; ++t) {
                const double f = f0 + static_cast<double>(t) * spacing;
                // A Goertzel filter: this one coefficient per tone replaces a full transform, and
                // the power follows from the last two filter states after N samples.
                const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * f / SAMPLE_RATE);
                double q1 = 0.0, q2 = 0.0;
                for (long k = first; k < first + N; ++k) {
                    // Positions outside the audio count as silence, so a transmission cut off at
                    // either end can still be measured.
                    const double x = (k >= 0 && k < static_cast<long>(audio.size())) ? audio[k] : 0.0;
                    const double q = x + coeff * q1 - q2;
                    q2 = q1;
                    q1 = q;
                }
                row[t] = static_cast<float>(q1 * q1 + q2 * q2 - coeff * q1 * q2);
                sum += row[t];
            }
            // The floor prevents a division by zero; a silent row stays at 0 instead of summing to
            // 1. A not-a-number sum passes through std::max unchanged and reaches the scores,
            // where better() deals with it.
            sum = std::max(sum, 1e-12);
            for (std::size_t t = 0; t < tones_; ++t) row[t] = static_cast<float>(row[t] / sum);
        }
    }

    // The average share of its row's power that falls on the expected tone: near 1 for a clean
    // match. Every symbol value must be below the tone count, or the index would run into the next
    // row.
    double mean_at(const std::vector<std::size_t>& positions, const encode::Symbols& symbols) const {
        double sum = 0.0;
        for (std::size_t pos : positions) sum += p_[pos * tones_ + symbols[pos]];
        return positions.empty() ? 0.0 : sum / static_cast<double>(positions.size());
    }

private:
    std::size_t tones_;
    std::vector<float> p_;
};

// Greater, with not-a-number below every number.
bool better(double a, double b) {
    // Plain ">" with a not-a-number is false both ways and would not give std::stable_sort the
    // consistent order it requires.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a > b;
}

}  // namespace

// Uses the same builder as resolve_hash(), so the list shows exactly what is tried there, in the
// same order.
std::vector<std::string> hash_candidates(std::string_view text, int mode, std::span<const std::string> calls) {
    std::vector<std::string> out;
    for (auto& c : build_candidates(text, mode, calls)) out.push_back(std::move(c.text));
    return out;
}

std::string resolve_hash(std::string_view text, float dt, float freq, int mode, std::span<const float> audio,
                         std::span<const std::string> calls) {
    if (text.find(HASH) == std::string_view::npos) return std::string(text);
    auto candidates = build_candidates(text, mode, calls);
    if (candidates.empty()) return std::string(text);

    const ModeShape m = shape_of(mode);
    const double spacing = SAMPLE_RATE / static_cast<double>(m.samples_per_symbol);
    // The first candidate stands for all of them in length and sync tones, because these depend on
    // the mode and not on the message.
    const std::size_t n = candidates.front().symbols.size();
    const auto sync = sync_positions(mode, n);
    const auto data = data_positions(sync, n);
    // An eighth of a symbol in samples: 240 for FT8, 72 for FT4, 36 for FT2.
    const long step = static_cast<long>(m.samples_per_symbol / 8);
    // A decode so far off that no alignment reaches the audio would only measure silence, which resolves
    // nothing; stopping here also keeps the sample positions within range for any finite DT.
    const double start = std::round((static_cast<double>(dt) + 0.5) * SAMPLE_RATE) + static_cast<double>(m.start_shift);
    // DT counts from half a second into the audio: 0.2 gives 0.7 * 12000 = 8400 for FT8 and 8400 +
    // 576 = 8976 for FT4. The reach is the length of the whole transmission plus the half symbol
    // of time search.
    const double reach = static_cast<double>(n * m.samples_per_symbol) + static_cast<double>(TIME_STEPS * step);
    // Written as a negated test so that a not-a-number start also returns here, before the
    // conversion to long.
    if (!(start > -reach && start < static_cast<double>(audio.size()) + reach)) return std::string(text);
    const long nominal = static_cast<long>(start);

    std::optional<PowerTable> best_table;
    double best_sync = std::nan("");
    for (int k = -TIME_STEPS; k <= TIME_STEPS; ++k) {
        for (double df : FREQ_OFFSETS) {
            PowerTable table(audio, nominal + k * step, static_cast<double>(freq) + df, n, m, spacing);
            double score = table.mean_at(sync, candidates.front().symbols);
            // The first table is taken whatever its score, so best_table is set after the loops
            // even if every score is not a number. Ties keep the earlier alignment.
            if (!best_table || better(score, best_sync)) {
                best_sync = score;
                best_table = std::move(table);
            }
        }
    }
    // Also turns away a not-a-number, and guarantees a divisor of at least 0.3 for the scores
    // below.
    if (!(best_sync >= MIN_SYNC)) return std::string(text);

    // Dividing by the sync mean makes the score independent of signal strength: a data mean of
    // 0.54 against a sync mean of 0.6 gives 0.9.
    std::vector<std::pair<double, std::size_t>> scores;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        scores.emplace_back(best_table->mean_at(data, candidates[i].symbols) / best_sync, i);
    std::stable_sort(scores.begin(), scores.end(),
                     [](const auto& a, const auto& b) { return better(a.first, b.first); });
    const double best = scores[0].first;
    // A lone candidate is measured against 0, so for it MIN_SCORE alone decides.
    const double second = scores.size() > 1 ? scores[1].first : 0.0;
    // Both conditions guard against a wrong call: 0.90 against 0.80 fails on the margin of 0.12
    // and the placeholder stays. A not-a-number in either score fails as well.
    if (best >= MIN_SCORE && best - second >= MIN_MARGIN) return candidates[scores[0].second].text;
    return std::string(text);
}

}  // namespace kyb_wom::decoder
