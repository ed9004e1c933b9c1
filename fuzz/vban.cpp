// VBAN datagrams and source texts come from the network and from the settings file.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "audio/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyb_wom;
    const auto bytes = std::as_bytes(std::span(data, size));
    if (auto packet = audio::vban_parse(bytes)) {
        if (packet->channels < 1 || packet->channels > 256 || packet->rate == 0) __builtin_trap();
        if (packet->samples.size() > size) __builtin_trap();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto target = audio::vban_target(text)) {
        // The text built back from a parsed source parses to the same port and stream.
        const auto again = audio::vban_target(audio::vban_device(target->port, target->stream));
        if (!again || again->port != target->port || again->stream != target->stream) __builtin_trap();
    }
    (void)audio::device_label(text);
    return 0;
}
