// Receive audio from a sound card: the chosen capture device, mixed to mono and resampled to 12 kHz.

#include "audio/device_layer.hpp"
#include "audio/mono_sink.hpp"
#include "util/numeric.hpp"

namespace kyb_wom::audio {

namespace {

struct CaptureState final : device::CallbackState {
    CaptureState(MonoSink s, unsigned ch) : sink(std::move(s)), channels(ch) {}
    MonoSink sink;
    unsigned channels;
};

// The cast relies on start() pairing this callback with a factory that builds a CaptureState.
void on_capture(const float* input, float*, unsigned long frames, device::CallbackState& state) noexcept {
    auto& capture = static_cast<CaptureState&>(state);
    // A block without input adds nothing to the buffer, not even silence.
    if (input == nullptr) return;
    // A frame holds one sample per channel, so 480 stereo frames are 960 floats.
    capture.sink.feed({input, static_cast<std::size_t>(frames) * capture.channels}, capture.channels);
}

}  // namespace

std::vector<std::string> input_devices() { return device::device_names(device::Direction::Capture); }

std::vector<std::string> output_devices() { return device::device_names(device::Direction::Playback); }

util::Result<AudioIn> start(const std::optional<std::string>& source) {
    // A text that parses as VBAN goes to the network, even if a sound card has that very name.
    if (source) {
        if (auto vban = vban_target(*source)) return start_vban(vban->port, vban->stream);
    }
    auto buffer = std::make_shared<SampleBuffer>();
    // Runs inside device::open once the device is chosen, because the resampler needs that
    // device's rate; an error here ends the opening before any stream exists.
    const device::StateFactory make_state =
        [&](const device::Chosen& dev) -> util::Result<std::unique_ptr<device::CallbackState>> {
        auto resampler = Resampler::create(dev.rate);
        if (!resampler) return util::Err{resampler.error()};
        return std::unique_ptr<device::CallbackState>(
            std::make_unique<CaptureState>(MonoSink(buffer, std::move(*resampler)), dev.channels));
    };
    const device::Texts texts{"ingresso audio", "nessun ingresso audio trovato", "audio: "};
    auto opened = device::open(source, device::Direction::Capture, texts, make_state, on_capture);
    if (!opened) return util::Err{opened.error()};

    AudioIn in;
    in.label = opened->device.label;
    // Moved only after device::open has run the factory, which holds this pointer by reference;
    // the sink keeps its own share.
    in.samples = std::move(buffer);
    in.rate = util::sat_round<std::uint32_t>(opened->device.rate);
    in.latency = opened->latency;
    in.keep = Keep{KeepKind::Stream, std::move(opened->stream)};
    return in;
}

}  // namespace kyb_wom::audio
