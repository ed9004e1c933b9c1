#pragma once
// The steps of one decoder run that decide what the program does: names, the WAV image, the sub-bands, the
// command line, the reading of decode lines and the grouping of decodes. No thread or process in here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/records.hpp"

namespace kyb_wom::decoder {

using Clock = std::chrono::steady_clock;

// Period length in seconds: 15 (FT8), 7.5 (FT4), 3.75 (FT2).
double period_seconds(int mode);
// Seconds after which a run gives up on its decoder processes.
double run_deadline_seconds(int mode);

// "kyb-wom-decode", or "kyb-wom-decode-NAME" for a named instance.
std::string temp_folder_name(std::string_view instance_name);
// "{period mod 1000000}_{label}.wav".
std::string wav_file_name(std::uint64_t period, std::string_view label);
// The whole file: 44-byte PCM header (12000 Hz, mono, 16 bits) and the samples scaled so that the loudest
// lands at ±20000 (gain at most 3000000); not-a-number samples become 0, infinite ones full scale.
std::string wav_bytes(std::span<const float> samples);

struct SubBand {
    unsigned low;   // Hz
    unsigned high;  // Hz
};
// The sub-bands of a run, low to high: FT4 and FT2 always one band; FT8 by `parts` (1, 2, 3 or 4 bands).
std::vector<SubBand> sub_bands(int mode, std::size_t parts);

// Arguments of one jt9 process, without the program name. `band` is given only when the run has several.
std::vector<std::string> jt9_args(int mode, std::uint8_t depth, const std::string& workdir,
                                  const std::optional<SubBand>& band, const Context& context, const std::string& wav);

// The values of one decode line of jt9's output.
struct DecodeLine {
    std::int32_t snr = 0;
    float dt = 0.0f;
    float freq = 0.0f;
    std::string text;
};
// A decode line ("HHMMSS SNR DT FREQ MARK  MESSAGE", trailing "?" and "a<digit>" markers dropped), or nothing
// for any other line, including one whose DT or frequency is not a finite number.
std::optional<DecodeLine> parse_decode_line(std::string_view line);

// The collecting stage of a run: accepts lines, drops repeated texts, resolves hashed calls and hands out
// groups of decodes sorted by frequency once 150 ms have passed since the group's first decode.
class Collector {
public:
    Collector(std::string label, std::uint64_t period, int mode, std::span<const float> samples,
              std::span<const std::string> calls);

    // Takes one output line that arrived at `now`; true when it became a decode.
    bool add_line(std::string_view line, Clock::time_point now);
    // The pending group when it is due at `now`, else nothing.
    std::optional<std::vector<sim::Decode>> take_due(Clock::time_point now);
    // When the pending group falls due; nothing while none is pending.
    std::optional<Clock::time_point> due_at() const;
    // Whatever is pending, sorted, due or not.
    std::vector<sim::Decode> take_all();

    static constexpr std::chrono::milliseconds GROUP_AGE{150};

private:
    std::string label_;
    std::uint64_t period_;
    int mode_;
    std::span<const float> samples_;
    std::span<const std::string> calls_;
    std::set<std::string> seen_;
    std::vector<sim::Decode> pending_;
    Clock::time_point pending_since_{};
};

}  // namespace kyb_wom::decoder
