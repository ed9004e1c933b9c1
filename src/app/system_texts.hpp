#pragma once
// Texts that name the operator's own system: the Windows words on Windows, their equivalents elsewhere.

namespace kyb_wom::app {

#ifdef _WIN32
inline constexpr const char* SYSTEM_DEFAULT_DEVICE = "Predefinita di Windows";
inline constexpr const char* JT9_FILE = "jt9.exe";
#else
inline constexpr const char* SYSTEM_DEFAULT_DEVICE = "Predefinita del sistema";
inline constexpr const char* JT9_FILE = "jt9";
#endif

}  // namespace kyb_wom::app
