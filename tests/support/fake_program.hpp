#pragma once
// Stand-ins for external programs that run the same on POSIX and on Windows: a copy of the test build's fake
// program (tests/support/fake_program.cpp lists its commands) with its script beside it.

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

namespace kyb_wom::testing {

// Puts the fake program at `file` (".exe" added on Windows, where programs need it, unless the name has it)
// with `script` to run;
// returns the program's path. Paths inside a script must be free of spaces.
inline std::filesystem::path fake_program(std::filesystem::path file, const std::string& script) {
#ifdef _WIN32
    if (file.extension() != ".exe") file += ".exe";
#endif
    std::filesystem::create_directories(file.parent_path());
    // A copy that is already there may still be running: only its script is written anew.
    if (!std::filesystem::exists(file)) std::filesystem::copy_file(KYB_FAKE_PROGRAM, file);
    std::ofstream(std::filesystem::path(file).replace_extension(".fake"), std::ios::binary) << script << "\n";
    return file;
}

// Whether the process with this id has ended (and, on POSIX, been reaped by its parent).
inline bool process_ended(long pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return true;
    bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
#else
    return ::kill(static_cast<pid_t>(pid), 0) != 0;
#endif
}

}  // namespace kyb_wom::testing
