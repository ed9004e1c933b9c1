#pragma once
// Receive audio (sound card or VBAN network stream, mixed to mono and resampled to 12 kHz into the shared
// receive sample buffer) and transmit audio (a playback stream that plays queued waveforms or the tune tone).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::audio {

// What the sound libraries under the device layer said (ALSA's and JACK's complaints while the devices are
// probed, an underrun now and then): kept here instead of filling stderr. The newest 64 messages, oldest
// first, and how many there were in all.
struct LibraryMessages {
    std::vector<std::string> latest;
    std::size_t total = 0;
};
LibraryMessages library_messages();

// Rate of every receive sample the rest of the program reads.
inline constexpr std::uint32_t kRxRate = 12000;
// The receive buffer keeps at most the newest 4 s.
inline constexpr std::size_t kMaxBufferedSamples = 48000;

// Mono 12 kHz samples shared by one capture path (writer) and the frame loop (reader).
class SampleBuffer {
public:
    SampleBuffer();
    // Appends a whole batch, then keeps only the newest kMaxBufferedSamples. Never allocates.
    void append(std::span<const float> batch) noexcept;
    // The whole content; the buffer is left empty.
    std::vector<float> take();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<float> data_;  // capacity is always kMaxBufferedSamples, so writers never allocate
};

// Refuses rates that the resampler cannot work with (zero, negative, not a number, absurdly high).
util::Status check_rate(double rate);

// Windowed-sinc conversion of a mono stream at any input rate to 12000 Hz.
class Resampler {
public:
    static util::Result<Resampler> create(double input_rate);

    // Move-only: a copied history would lose the room reserved for it and allocate on the audio thread.
    Resampler(Resampler&&) = default;
    Resampler& operator=(Resampler&&) = default;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Adds one input sample; appends the outputs it completes (zero or more) to `out`.
    // Does not allocate while `out` has room for max_outputs_per_push() more samples.
    void push(float sample, std::vector<float>& out);

    double input_rate() const { return rate_; }
    double step() const { return step_; }  // input samples per output sample
    double half() const { return half_; }  // half-width of the filter in input samples
    std::size_t max_outputs_per_push() const;

private:
    explicit Resampler(double input_rate);
    float tap_sum(std::uint64_t lo, std::uint64_t hi) const;

    double rate_;
    double step_;
    double half_;
    std::size_t table_len_;      // kernel entries: 128 per input sample over [-half, +half], plus two
    std::size_t taps_;           // taps per phase row of `phases_`
    std::vector<float> phases_;  // the kernel reordered by fractional phase: row p holds entries p, p+128, ...
    std::vector<float> history_;
    std::uint64_t base_ = 0;  // absolute index of history_[0]
    double next_ = 0.0;       // absolute input position of the next output
};

// ---- receive sources

// What happened to a sound stream that stopped by itself.
inline constexpr std::string_view STREAM_STOPPED = "il flusso audio si è interrotto";

// What keeps a receive source running; destroying it ends the capture (stream closed, or VBAN thread
// stopped and joined).
class Running {
public:
    virtual ~Running() = default;
    // Blocks the sound system reported as played late (output underflows) since the stream started.
    virtual std::uint64_t underflows() const { return 0; }
    // Whether the stream stopped by itself (device unplugged, sound server gone): it delivers or plays nothing
    // more, and only a new stream on the device brings the sound back.
    virtual bool failed() const { return false; }
};

enum class KeepKind { Stream, Vban };

struct Keep {
    KeepKind kind = KeepKind::Stream;
    std::unique_ptr<Running> running;
};

struct AudioIn {
    std::string label;  // device name, "ingresso audio", or the VBAN label
    std::shared_ptr<SampleBuffer> samples;
    std::uint32_t rate = 0;  // the device's own rate; 48000 for VBAN whatever the stream's rate
    double latency = 0.0;    // seconds from the sound reaching the device to its samples reaching the buffer
    Keep keep;               // declared last so that it goes first: capture stops before the buffer is released
};

// Capture device names of the sound system, in its order; empty when the list cannot be read.
// Every call reads the system's list again, except while a stream is open: the sound library can only
// re-read its list when no stream uses it, so the list of the running session is returned then.
std::vector<std::string> input_devices();
std::vector<std::string> output_devices();

// The text the user interface shows for a source text (VBAN sources get a readable label).
std::string device_label(std::string_view source);

// Opens a capture source: a VBAN source text, a capture device by exact name, or (none) the default device.
util::Result<AudioIn> start(const std::optional<std::string>& source);

// ---- transmit output

// Read by the playback callback without a lock.
struct OutState {
    std::atomic<bool> tune{false};
    std::atomic<float> tone_hz{1500.0f};
    std::atomic<float> level{0.3f};
};

struct TxWave {
    std::vector<float> samples;  // mono, at the output's rate
    std::size_t pos = 0;         // next sample to play
    std::uint64_t lead = 0;      // silent samples still to play before `samples`
    bool finished = false;       // set by the callback; the GUI thread frees the wave
};

struct WaveSlot {
    std::mutex mutex;  // held by the callback for one block, by the GUI thread only to swap or test
    std::unique_ptr<TxWave> wave;
};

class AudioOut {
public:
    AudioOut(std::string label, std::uint32_t rate, double latency, std::shared_ptr<OutState> state,
             std::shared_ptr<WaveSlot> wave, std::unique_ptr<Running> stream);

    // Tune switch, tune tone frequency (Hz) and output level (factor, clamped to 0..1 when played).
    void set(bool tune, float tone_hz, float level);
    // Replaces any queued or playing wave; it starts after floor(rate * max(delay_s, 0)) silent samples.
    void play(std::vector<float> samples, double delay_s);
    void stop();
    // True while a wave is queued or playing, its leading silence included.
    bool playing() const;
    // Output underflows since the output was opened: each one is a gap in what reached the radio.
    std::uint64_t underflows() const { return stream_ ? stream_->underflows() : 0; }
    // Whether the playback stream stopped by itself.
    bool failed() const { return stream_ && stream_->failed(); }

    std::string label;       // device name, or "uscita audio"
    std::uint32_t rate = 0;  // the rate at which play() expects its samples
    double latency = 0.0;    // seconds from a sample leaving the callback to it leaving the device

private:
    void release_finished();

    std::shared_ptr<OutState> state_;
    std::shared_ptr<WaveSlot> wave_;
    std::unique_ptr<Running> stream_;  // last: the stream closes before the shared state goes
};

// Opens a playback device by exact name, or (none) the default one.
util::Result<AudioOut> start_output(const std::optional<std::string>& device);

// ---- VBAN network audio

struct VbanTarget {
    std::uint16_t port = 0;
    std::string stream;  // empty: any stream
};

// Parses a source text "VBAN:port[:stream]"; none for any other text.
std::optional<VbanTarget> vban_target(std::string_view source);
// Builds the source text for a port and a stream name.
std::string vban_device(std::uint16_t port, std::string_view stream);

struct VbanPacket {
    std::string name;
    unsigned channels = 1;
    std::uint32_t rate = 0;
    std::vector<float> samples;  // interleaved
};

// Reads one VBAN audio datagram; none for anything else.
std::optional<VbanPacket> vban_parse(std::span<const std::byte> packet);

// Listens for VBAN audio on a UDP port (the VBAN branch of `start`).
util::Result<AudioIn> start_vban(std::uint16_t port, std::string_view stream);

}  // namespace kyb_wom::audio
