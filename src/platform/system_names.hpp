#pragma once
// Names that differ from one operating system to the other.

#include <string_view>

namespace kyb_wom::platform {

// The serial port a new radio set-up starts with: a name of this system's kind.
#ifdef _WIN32
inline constexpr std::string_view DEFAULT_SERIAL_PORT = "COM3";
#else
inline constexpr std::string_view DEFAULT_SERIAL_PORT = "/dev/ttyUSB0";
#endif

}  // namespace kyb_wom::platform
