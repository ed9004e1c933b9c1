// On Linux the ALSA host, which also reaches PulseAudio and PipeWire through ALSA's default device.

#include <portaudio.h>

#include <algorithm>

#include "audio/device_layer.hpp"

namespace kyb_wom::audio::device {

int preferred_host_type() {
#if defined(__APPLE__)
    return paCoreAudio;
#else
    return paALSA;
#endif
}

// ALSA plug-in devices report up to 32 channels; two carry whatever the radio sends and keep the mix cheap.
unsigned default_channels(int max_channels) { return static_cast<unsigned>(std::clamp(max_channels, 1, 2)); }

}  // namespace kyb_wom::audio::device
