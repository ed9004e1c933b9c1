#pragma once
// Windows only: the system's error texts and UTF-8 to UTF-16 conversion, for the *_win.cpp files.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace kyb_wom::platform {

// The system's text for an error code (by default the calling thread's last error).
inline std::string win_error_text(DWORD code = GetLastError()) {
    return std::system_category().message(static_cast<int>(code));
}

inline std::wstring win_widen(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

}  // namespace kyb_wom::platform
