#pragma once
// The system's error texts in Italian, for the messages the operator reads: the C library gives them in
// English whatever the language of the desktop.

#include <string>

namespace kyb_wom::platform {

// An errno value (sockets, serial lines, files) in Italian; an uncommon one with its number and the system's text.
std::string errno_text(int err);
#ifndef _WIN32
// A getaddrinfo() error code in Italian (Windows words its own in the desktop's language).
std::string lookup_text(int code);
#endif

}  // namespace kyb_wom::platform
