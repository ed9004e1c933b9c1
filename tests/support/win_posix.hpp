#pragma once
// Windows test builds only (put before every test source by the build): the few POSIX calls that tests use to
// set up their surroundings, over the program's own environment layer, so that the program sees each change.

#define _USE_MATH_DEFINES
#include <io.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/datadir.hpp"
#include "platform/env.hpp"

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return kyb_wom::platform::set_env_var(name, value).ok() ? 0 : -1;
}
// A path's c_str() is UTF-16 on Windows.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    return setenv(name, kyb_wom::platform::path_text(value).c_str(), overwrite);
}
inline int unsetenv(const char* name) { return kyb_wom::platform::unset_env_var(name).ok() ? 0 : -1; }
inline int chmod(const wchar_t* path, int mode) { return ::_wchmod(path, mode); }
inline int stat(const wchar_t* path, struct stat* st) { return ::wstat(path, st); }
