// On Windows the WASAPI host (shared mode).

#include <portaudio.h>

#include "audio/device_layer.hpp"

namespace kyb_wom::audio::device {

int preferred_host_type() { return paWASAPI; }

// In shared mode WASAPI reports the mix format's channel count, which is what a stream must use.
unsigned default_channels(int max_channels) { return max_channels > 0 ? static_cast<unsigned>(max_channels) : 1u; }

// WASAPI does not print on its own.
void quiet_host_libraries() {}

}  // namespace kyb_wom::audio::device
