/*
 * Prepares the input of a jt9 run and turns its output into decodes, without starting processes or
 * touching files itself. The worker in run.cpp writes the WAV bytes to a file, starts one process
 * per sub-band with the arguments built here and feeds each output line to a Collector. The
 * Collector parses the line, drops repeats across all sub-bands, resolves hashed calls and holds
 * the decodes until their group is due. The worker asks for due groups after each wait and must
 * call take_all() at the end, or the last group would be lost.
 */
#include "decoder/run_steps.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "decoder/decoder.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::decoder {

namespace {

constexpr double DEADLINE_MARGIN_S = 10.0;
constexpr float WAV_PEAK = 20000.0f;
// Only prevents a division by zero. For quiet audio WAV_MAX_GAIN is the limit that takes effect,
// from a peak of 20000 / 3000000 = 0.0067 downwards.
constexpr float WAV_MIN_PEAK = 0.000001f;
constexpr float WAV_MAX_GAIN = 3000000.0f;
constexpr std::uint32_t WAV_RATE = 12000;
constexpr std::size_t WAV_HEADER = 44;
constexpr std::size_t MAX_THREADS = 12;
constexpr std::string_view MODE_MARKS = "#$&*+:@~`";

// Neighbouring bands in the tables below overlap by 60 Hz, more than the 50 Hz an FT8 signal
// occupies (8 tones of 6.25 Hz), so a signal across a border lies whole in at least one band. One
// found in both is dropped as a repeat by the Collector.
constexpr std::array<SubBand, 1> BANDS_1{{{200, 4000}}};
constexpr std::array<SubBand, 2> BANDS_2{{{200, 1450}, {1390, 4000}}};
constexpr std::array<SubBand, 3> BANDS_3{{{200, 1050}, {990, 1900}, {1840, 4000}}};
constexpr std::array<SubBand, 4> BANDS_4{{{200, 850}, {790, 1450}, {1390, 2100}, {2040, 4000}}};

// WAV numbers are little-endian; shifting the bytes out gives that order on any host, 0x1234
// becoming 34 12.
void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A call jt9 may be given: at least 3 characters, only ASCII letters, digits and "/".
bool passable_call(std::string_view call) {
    // A "-" is not among the accepted characters, so a call can't be mistaken for an option on the
    // command line.
    if (call.size() < 3) return false;
    return std::all_of(call.begin(), call.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
    });
}

void add_grid(std::vector<std::string>& args, const char* option, std::string_view grid) {
    // A grid that is too short leaves out the option together with its value; a longer one is cut
    // to its first four characters.
    if (util::char_count(grid) < 4) return;
    args.push_back(option);
    args.push_back(util::take_chars(grid, 4));
}

bool all_digits(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// std::from_chars does not accept a leading "+", so one is removed before the number is read.
std::string_view without_plus(std::string_view w) {
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    return w;
}

std::optional<std::int32_t> parse_int32(std::string_view w) {
    std::string_view digits = without_plus(w);
    // "+-5" must not pass as -5.
    if (digits.size() < w.size() && !digits.empty() && digits.front() == '-') return std::nullopt;
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The whole word has to be consumed, so "12x" fails, and a value outside the 32-bit range
    // fails through ec.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return v;
}

// A decimal number that is finite as a 32-bit float.
std::optional<float> parse_finite(std::string_view w) {
    std::string_view s = without_plus(w);
    if (s.size() < w.size() && !s.empty() && s.front() == '-') return std::nullopt;
    float v = 0.0f;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // std::from_chars reads "inf" and "nan" as valid numbers, hence the separate finite check. The
    // frequency sort relies on it too, as a not-a-number would break its ordering.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Case matters: "a1" is a marker, while "A1" remains part of the message.
bool is_marker_word(std::string_view w) {
    return w == "?" || (w.size() == 2 && w[0] == 'a' && w[1] >= '0' && w[1] <= '9');
}

// Stable, so decodes on the same frequency stay in order of arrival.
void sort_by_freq(std::vector<sim::Decode>& decodes) {
    std::stable_sort(decodes.begin(), decodes.end(),
                     [](const sim::Decode& a, const sim::Decode& b) { return a.freq < b.freq; });
}

}  // namespace

double period_seconds(int mode) {
    switch (mode) {
        case MODE_FT4:
            return 7.5;
        case MODE_FT2:
            return 3.75;
        default:
            return 15.0;
    }
}

// Gives 25 s for FT8, 17.5 s for FT4 and 13.75 s for FT2, counted by the worker from its own
// start.
double run_deadline_seconds(int mode) { return period_seconds(mode) + DEADLINE_MARGIN_S; }

std::string temp_folder_name(std::string_view instance_name) {
    if (instance_name.empty()) return "kyb-wom-decode";
    return "kyb-wom-decode-" + std::string(instance_name);
}

std::string wav_file_name(std::uint64_t period, std::string_view label) {
    // Only the last six digits of the period are kept, without padding: 1234567 gives "234567_"
    // and 1000005 gives "5_". The label goes into the name unchanged, so it must be usable in a
    // file name.
    return std::to_string(period % 1000000) + "_" + std::string(label) + ".wav";
}

std::string wav_bytes(std::span<const float> samples) {
    // An infinite sample must not set the gain to 0 and silence the whole period: only finite ones count.
    float peak = 0.0f;
    for (float s : samples)
        if (std::isfinite(s)) peak = std::max(peak, std::fabs(s));
    // A peak of 0.5 gives a gain of 40000 and lands on 20000. A peak of 0.001 would need 20000000,
    // is capped at 3000000 and lands on 3000, so near silence is not raised to full level.
    const float gain = std::min(WAV_PEAK / std::max(peak, WAV_MIN_PEAK), WAV_MAX_GAIN);
    const auto data_bytes = static_cast<std::uint32_t>(2 * samples.size());

    std::string out;
    out.reserve(WAV_HEADER + data_bytes);
    out += "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes plus the
    // data.
    put_u32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    // Length of the format fields that follow, up to and including the bits per sample.
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, WAV_RATE);
    // Bytes per second; the next two fields are the bytes per sample frame and the bits per
    // sample.
    put_u32(out, WAV_RATE * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, data_bytes);
    for (float s : samples) {
        const float scaled = s * gain;
        // Infinite samples were skipped for the peak but still arrive here and are clamped to full
        // scale. The clamp must come before the conversion, because converting an out-of-range
        // float to an integer is undefined, and it would let a not-a-number through, so that is
        // tested first.
        const float v = std::isnan(scaled) ? 0.0f : std::clamp(scaled, -32767.0f, 32767.0f);
        // Going through the signed type keeps the two's complement bits: -1 is written as FF FF.
        put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

// Only FT8 is split; other modes ignore `parts`. When a single band comes back, the worker passes
// no band to jt9_args(), so the limits of BANDS_1 do not reach the command line.
std::vector<SubBand> sub_bands(int mode, std::size_t parts) {
    auto as_vector = [](const auto& table) { return std::vector<SubBand>(table.begin(), table.end()); };
    if (mode != MODE_FT8 || parts < 2) return as_vector(BANDS_1);
    if (parts == 2) return as_vector(BANDS_2);
    if (parts == 3) return as_vector(BANDS_3);
    return as_vector(BANDS_4);
}

std::vector<std::string> jt9_args(int mode, std::uint8_t depth, const std::string& workdir,
                                  const std::optional<SubBand>& band, const Context& context, const std::string& wav) {
    std::vector<std::string> args;
    args.push_back(mode == MODE_FT4 ? "-5" : mode == MODE_FT2 ? "--ft2" : "-8");
    args.push_back("-d");
    // Depths outside 1 to 3 are pulled to the nearest end: 0 becomes "1" and 9 becomes "3".
    args.push_back(depth <= 1 ? "1" : depth == 2 ? "2" : "3");
    // Each sub-band has a working folder of its own, which keeps the files of processes running
    // side by side apart.
    args.insert(args.end(), {"-a", workdir, "-t", workdir});
    if (band) args.insert(args.end(), {"-L", std::to_string(band->low), "-H", std::to_string(band->high)});
    if (passable_call(context.my_call)) args.insert(args.end(), {"-c", context.my_call});
    add_grid(args, "-G", context.my_grid);
    if (passable_call(context.dx_call)) args.insert(args.end(), {"-x", context.dx_call});
    add_grid(args, "-g", context.dx_grid);
    if (context.rx_freq != 0) args.insert(args.end(), {"-f", std::to_string(context.rx_freq)});
    // With sub-bands there is already one process per band, so threads are requested only for an
    // undivided FT8 run. A request for 16 becomes "-N 12".
    if (context.threads > 1 && mode == MODE_FT8 && !band)
        args.insert(args.end(), {"-M", "-N", std::to_string(std::min(context.threads, MAX_THREADS))});
    args.push_back(wav);
    return args;
}

std::optional<DecodeLine> parse_decode_line(std::string_view line) {
    auto words = util::split_ws(line);
    // Five leading fields and at least one word of text. "000015 -7 0.3 1234 ~ CQ TEST a1" gives
    // SNR -7, DT 0.3, frequency 1234 and the text "CQ TEST"; the first field is checked but not
    // kept.
    if (words.size() < 6) return std::nullopt;
    if (!all_digits(words[0])) return std::nullopt;
    auto snr = parse_int32(words[1]);
    auto dt = parse_finite(words[2]);
    auto freq = parse_finite(words[3]);
    if (!snr || !dt || !freq) return std::nullopt;
    if (words[4].size() != 1 || MODE_MARKS.find(words[4][0]) == std::string_view::npos) return std::nullopt;

    std::size_t end = words.size();
    while (end > 5 && is_marker_word(words[end - 1])) --end;
    // Nothing but markers followed the mode mark, so there is no message.
    if (end == 5) return std::nullopt;
    DecodeLine out{*snr, *dt, *freq, {}};
    // Joining with single spaces makes texts that differ only in spacing equal for the repeat
    // check.
    for (std::size_t i = 5; i < end; ++i) {
        if (i > 5) out.text += ' ';
        out.text += words[i];
    }
    return out;
}

Collector::Collector(std::string label, std::uint64_t period, int mode, std::span<const float> samples,
                     std::span<const std::string> calls)
    : label_(std::move(label)), period_(period), mode_(mode), samples_(samples), calls_(calls) {}

bool Collector::add_line(std::string_view line, Clock::time_point now) {
    auto parsed = parse_decode_line(line);
    // The text is recorded as jt9 printed it, before any hashed call is resolved, so the costly
    // tone comparison runs once per text. The first copy wins whatever its SNR. take_all() leaves
    // seen_ alone, so a repeat is dropped even after its group has been sent.
    if (!parsed || !seen_.insert(parsed->text).second) return false;
    std::string text = std::move(parsed->text);
    if (text.find("<...>") != std::string::npos)
        text = resolve_hash(text, parsed->dt, parsed->freq, mode_, samples_, calls_);
    // Has to come before the push: the age of a group counts from its first decode, so a steady
    // flow of lines can't postpone sending.
    if (pending_.empty()) pending_since_ = now;
    pending_.push_back(sim::Decode{label_, std::move(text), period_, parsed->snr, parsed->dt, parsed->freq, false});
    return true;
}

std::optional<std::vector<sim::Decode>> Collector::take_due(Clock::time_point now) {
    if (pending_.empty() || now - pending_since_ < GROUP_AGE) return std::nullopt;
    return take_all();
}

// The worker shortens its wait to this moment; with nothing pending it waits its full interval.
std::optional<Clock::time_point> Collector::due_at() const {
    if (pending_.empty()) return std::nullopt;
    return pending_since_ + GROUP_AGE;
}

std::vector<sim::Decode> Collector::take_all() {
    std::vector<sim::Decode> out = std::move(pending_);
    // A moved-from vector has no guaranteed content, and the next add_line() relies on an empty
    // one to start a new group's clock.
    pending_.clear();
    sort_by_freq(out);
    return out;
}

}  // namespace kyb_wom::decoder
