// On Linux the ALSA host, which also reaches PulseAudio and PipeWire through ALSA's default device.

#include <dlfcn.h>
#include <portaudio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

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

namespace {

// ALSA's error handler type: a printf-style message with the place it comes from.
using AlsaHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using JackHandler = void (*)(const char* message);

extern "C" void alsa_message(const char* /*file*/, int /*line*/, const char* function, int /*err*/, const char* fmt,
                             ...) {
    char text[240];
    const int head = std::snprintf(text, sizeof text, "ALSA %s: ", function != nullptr ? function : "");
    const std::size_t at = head > 0 ? std::min(static_cast<std::size_t>(head), sizeof text - 1) : 0;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text + at, sizeof text - at, fmt != nullptr ? fmt : "", args);
    va_end(args);
    keep_library_message(text);
}

extern "C" void jack_message(const char* message) {
    char text[240];
    std::snprintf(text, sizeof text, "JACK: %s", message != nullptr ? message : "");
    keep_library_message(text);
}

// The hooks are looked up among the libraries PortAudio brought in, so that a PortAudio built without ALSA or
// JACK needs neither.
template <class Fn>
Fn library_function(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void quiet_host_libraries() {
    static const bool done = [] {
        if (auto set = library_function<int (*)(AlsaHandler)>("snd_lib_error_set_handler")) set(&alsa_message);
        if (auto set = library_function<void (*)(JackHandler)>("jack_set_error_function")) set(&jack_message);
        if (auto set = library_function<void (*)(JackHandler)>("jack_set_info_function")) set(&jack_message);
        return true;
    }();
    (void)done;
}

}  // namespace kyb_wom::audio::device
