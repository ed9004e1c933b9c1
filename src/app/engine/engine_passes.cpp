// The frame loop's link to the external decoder: results of the runs are taken in, and at fixed times of
// each period a new run starts on the period's captured audio.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <unordered_set>

#include "app/bands.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/receive_ring.hpp"
#include "app/system_texts.hpp"
#include "encode/encode.hpp"
#include "platform/datadir.hpp"
#include "platform/process.hpp"
#include "util/messages.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr std::size_t MAX_CANDIDATES = 400;
constexpr std::uint8_t FT2_MAX_DEPTH = 2;
constexpr std::string_view HASH = "<...>";

// When a pass starts, seconds after the period start, and its depth (0: the decode_depth setting).
struct Pass {
    double at;
    std::uint8_t depth;
};
constexpr std::array<Pass, 2> FT8_PASSES = {{{11.8, 1}, {13.3, 0}}};
constexpr std::array<Pass, 1> FT4_PASSES = {{{5.7, 0}}};
constexpr std::array<Pass, 1> FT2_PASSES = {{{3.1, 0}}};

std::span<const Pass> passes_of(std::uint8_t mode) {
    if (mode == FT4) return FT4_PASSES;
    if (mode == FT2) return FT2_PASSES;
    return FT8_PASSES;
}

std::string upper_trim(std::string_view s) { return util::to_upper(util::trim(s)); }

void replace_all(std::string& text, std::string_view what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

void KybApp::decoder_results(double) {
    while (auto result = decode_rx.try_recv()) {
        if (result->done) {
            decoding = false;
            decode_secs = result->elapsed;
        }
        if (result->error) {
            if (!decode_error_shown) {
                toast(fmt::format("Decodifica non riuscita: {}", *result->error), RED());
                decode_error_shown = true;
            }
            continue;
        }
        decode_error_shown = false;
        if (pass_slot != result->period) period_texts.clear();

        const std::string own = upper_trim(my_call);
        const std::string partner = upper_trim(dx_call);
        // A message to the station from an unresolved hash is taken to come from the partner, but only when
        // the partner's call is itself sent as a hash: a standard call always goes out in full, so "<...>"
        // then stands for some third station.
        const bool partner_hashed = !partner.empty() && !encode::is_standard_call(partner);
        std::vector<sim::Decode> fresh;
        for (sim::Decode& d : result->decodes) {
            if (partner_hashed && d.text.find(HASH) != std::string::npos && util::addressee(d.text) == own)
                replace_all(d.text, HASH, "<" + partner + ">");
            if (period_texts.insert(d.text).second) fresh.push_back(std::move(d));
        }
        if (!fresh.empty()) add_decodes(std::move(fresh), result->period, run_old_audio);
    }
}

std::optional<std::filesystem::path> KybApp::pass_decoder() {
    if (mode != FT2) {
        if (!jt9_found) return std::nullopt;
        return platform::path_of_text(*jt9_found);
    }
    // While none is known the search runs again once a period, so that a path given in the settings or a
    // decoder installed after the toast is taken up without a restart.
    if (ft2_decoder && !*ft2_decoder && ft2_searched_in != slot) ft2_decoder.reset();
    if (!ft2_decoder) {
        // The search probes candidate programs for seconds: it runs beside the frames.
        if (!ft2_search) {
            ft2_search.emplace(jt9_path, jt9_found ? std::optional(platform::path_of_text(*jt9_found)) : std::nullopt);
            ft2_searched_in = slot;
        }
        auto answer = ft2_search->poll();
        if (!answer) return std::nullopt;
        ft2_search.reset();
        ft2_decoder = *answer ? std::optional<std::string>(platform::path_text(**answer)) : std::nullopt;
        if (!*ft2_decoder && !ft2_missing_told) {
            ft2_missing_told = true;
            toast(fmt::format("FT2: serve il decodificatore di WSJT-X Improved 3.1 o più recente (installalo, oppure "
                              "indica il suo {} in Impostazioni > Audio)",
                              JT9_FILE),
                  RED());
        }
    }
    if (!*ft2_decoder) return std::nullopt;
    return platform::path_of_text(**ft2_decoder);
}

void KybApp::decode_passes(double now) {
    if (audio_source != 1 || screenshot) return;
    const auto program = pass_decoder();
    if (!program || tx_slot == slot || decoding) return;
    const auto passes = passes_of(mode);
    const std::uint64_t i = pass_slot == slot ? pass_index : 0;
    const double start = static_cast<double>(slot) * period_len();
    if (i >= passes.size() || start + passes[i].at > now) return;

    if (pass_slot != slot) period_texts.clear();
    pass_slot = slot;
    pass_index = i + 1;
    std::uint8_t depth = passes[i].depth != 0 ? passes[i].depth : decode_depth;
    if (mode == FT2) depth = std::min(depth, FT2_MAX_DEPTH);
    const auto n = static_cast<std::size_t>(period_len() * 12000.0);
    std::vector<float> samples = pass_samples(rx_ring, rx_ring_end, start, n);
    decoding = true;
    run_old_audio = start < band_changed_at;

    decoder::Context context;
    context.my_call = upper_trim(my_call);
    context.my_grid = upper_trim(my_grid);
    context.dx_call = upper_trim(dx_call);
    context.dx_grid = upper_trim(dx_grid);
    context.calls = candidate_calls();
    context.threads = 0;
    context.parts = 1;
    context.rx_freq = util::sat_cast<std::uint32_t>(rx_freq);
    if (depth >= 2 && mode == FT8) {
        context.parts = decoder::parts_for_this_pc();
        if (context.parts == 1 && decoder_multithread(*program)) {
            const unsigned cpus = platform::available_processors();
            context.threads = cpus == 0 ? 1 : cpus - 1;
        }
    }
    decoder::start(*program, mode, slot, fmt_time(start, "%H%M%S"), std::move(samples), depth, std::move(context),
                   decode_tx);
}

bool KybApp::decoder_multithread(const std::filesystem::path& program) {
    if (decoder_caps && platform::path_of_text(decoder_caps->first) == program) return decoder_caps->second;
    // Until the background probe has answered, the run goes without threads.
    const auto caps = decoder_probes.get(program);
    if (!caps) return false;
    decoder_caps = std::pair{platform::path_text(program), caps->multithread};
    return caps->multithread;
}

std::vector<std::string> KybApp::candidate_calls() const {
    std::vector<std::string> calls;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& call) {
        if (calls.size() < MAX_CANDIDATES && seen.insert(call).second) calls.push_back(call);
    };
    if (const std::string partner = upper_trim(dx_call); !partner.empty()) add(partner);
    if (const std::string own = upper_trim(my_call); !own.empty()) add(own);
    for (auto it = heard_calls.rbegin(); it != heard_calls.rend() && calls.size() < MAX_CANDIDATES; ++it)
        add(it->first);
    return calls;
}

}  // namespace kyb_wom::app
