#pragma once
// Decode runs of the external decoder jt9: one worker per run streams decodes to the frame loop; finding the
// decoder and asking what it supports; putting known calls in place of hashed ones.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/records.hpp"
#include "util/channel.hpp"

namespace kyb_wom::decoder {

// Mode indices, as in encode: 0 FT8, 1 FT4, 2 FT2.
inline constexpr int MODE_FT8 = 0;
inline constexpr int MODE_FT4 = 1;
inline constexpr int MODE_FT2 = 2;

using ResultSender = util::Sender<DecodeResult>;

// ---- Decoder run

// Starts one run on its own worker thread and returns at once. The run writes the period's audio as a WAV file,
// runs jt9 once per sub-band, and sends groups of decodes on `sender`, then exactly one final result (also
// when jt9 cannot start, hangs past the run's deadline of period length + 10 s, or no thread can be created).
void start(std::filesystem::path jt9, int mode, std::uint64_t period, std::string label, std::vector<float> samples,
           std::uint8_t depth, Context context, ResultSender sender);

// ---- Discovery and capability probes

// The decoder program for FT8 and FT4: the hint (a file, or a folder holding jt9 or bin/jt9), then the usual
// install folders; none when there is none.
std::optional<std::filesystem::path> find_jt9(std::string_view hint);
// A decoder that lists FT2 support, trying `known` first, then what find_jt9 finds, then FT2 builds in the
// install folders. Probes each candidate (up to 5 s each): call it off the GUI thread.
std::optional<std::filesystem::path> find_jt9_ft2(std::string_view hint,
                                                  const std::optional<std::filesystem::path>& known = std::nullopt);

// What a decoder's "--help" text lists.
struct Capabilities {
    bool ft2 = false;
    bool multithread = false;
};
// Runs `jt9 --help` and reads both keywords from it; a program that cannot start, or is still running after
// 5 s (it is then ended), supports nothing. Blocks its caller.
Capabilities probe(const std::filesystem::path& jt9);
bool supports_ft2(const std::filesystem::path& jt9);
bool supports_multithread(const std::filesystem::path& jt9);

// Probe answers kept per path, for callers that must not wait (the frame loop): asking about a path that has
// no answer yet starts its probe on a worker thread and reads as "not supported" until the answer is in.
class ProbeCache {
public:
    ProbeCache();
    // The answer for the path, or nothing while it is not known yet (the probe then runs in the background).
    std::optional<Capabilities> get(const std::filesystem::path& jt9);
    bool supports_ft2(const std::filesystem::path& jt9);
    bool supports_multithread(const std::filesystem::path& jt9);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The FT2 decoder search of find_jt9_ft2 on a worker thread: poll() gives nothing until it has finished, then
// its answer (which may be "none found").
class Ft2Search {
public:
    Ft2Search(std::string hint, std::optional<std::filesystem::path> known);
    std::optional<std::optional<std::filesystem::path>> poll();

private:
    void launch();
    std::string hint_;
    std::optional<std::filesystem::path> known_;
    util::Receiver<std::optional<std::filesystem::path>> answer_;
    std::optional<std::optional<std::filesystem::path>> result_;
};

// FT8 sub-bands for a deep pass on this computer: 1 with at most 2 logical processors (or when unknown),
// 2 with 3 to 5, 3 with 6 or more.
std::size_t parts_for_this_pc();
std::size_t parts_for_processors(unsigned processors);

// ---- Hashed-call resolution

// The decode's text with its "<...>" replaced by the candidate call whose complete transmission matches the
// audio clearly better than any other; otherwise the text unchanged. `audio` is the run's 12 kHz audio with
// sample 0 at the period start; at most the first 400 `calls` are tried.
std::string resolve_hash(std::string_view text, float dt, float freq, int mode, std::span<const float> audio,
                         std::span<const std::string> calls);

}  // namespace kyb_wom::decoder
