#pragma once
// The sound system as this module uses it (PortAudio): one host (WASAPI on Windows, ALSA elsewhere), its
// device lists, the default devices, and streams of 32-bit float samples opened at the device's own rate.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio.hpp"
#include "util/result.hpp"

namespace kyb_wom::audio::device {

enum class Direction { Capture, Playback };

// What a stream callback needs to know; the callback state lives as long as the stream.
class CallbackState {
public:
    virtual ~CallbackState() = default;
};

// Called on the sound system's thread with interleaved float samples: `input` for capture, `output` for
// playback (`frames` frames of the stream's channel count). Must not allocate, block or throw.
using Callback = void (*)(const float* input, float* output, unsigned long frames, CallbackState& state) noexcept;

// A device as chosen for opening.
struct Chosen {
    int index = -1;
    std::string label;
    unsigned channels = 1;  // the channel count the stream is opened with
    double rate = 0.0;      // the device's default rate
};

// Names of the devices of one direction, in the host's order; empty when the list cannot be read.
std::vector<std::string> device_names(Direction dir);

// Texts of one direction: the label of a device without a readable name, the error when there is no default
// device, and the start of the line written to standard error when a running stream stops by itself.
struct Texts {
    std::string_view unnamed;
    std::string_view no_default;
    std::string_view error_prefix;
};

// Builds the callback state for the chosen device; may refuse it with an error text.
using StateFactory = std::function<util::Result<std::unique_ptr<CallbackState>>(const Chosen&)>;

struct Opened {
    std::unique_ptr<Running> stream;
    Chosen device;
    double latency = 0.0;  // seconds, as the sound system reports it
};

// Opens and starts a stream on the device called exactly `name`, or on the default device when there is none.
util::Result<Opened> open(const std::optional<std::string>& name, Direction dir, const Texts& texts,
                          const StateFactory& make_state, Callback callback);

// Host choice by platform (device_host_*.cpp).
int preferred_host_type();
unsigned default_channels(int max_channels);
// Hands the host's sound libraries' own messages to keep_library_message instead of stderr; before the first
// Pa_Initialize, once is enough.
void quiet_host_libraries();
// Keeps one message of a sound library (any thread, never blocks: a message that finds the store busy is only
// counted).
void keep_library_message(const char* text) noexcept;

}  // namespace kyb_wom::audio::device
