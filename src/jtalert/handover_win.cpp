// Finding a running copy of this instance on Windows: its window, found by its exact title.

#include <windows.h>

#include "jtalert/handover.hpp"
#include "jtalert/jtalert.hpp"
#include "platform/datadir.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::jtalert {

Running handle_running() {
    HWND hwnd = FindWindowW(nullptr, platform::win_widen(window_title()).c_str());
    if (hwnd == nullptr) return Running::None;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    if (h == nullptr) return Running::None;
    wchar_t buf[1024];
    DWORD size = 1024;
    const bool read = QueryFullProcessImageNameW(h, 0, buf, &size) != 0;
    CloseHandle(h);
    // Only a process started from our own copy is closed or ended.
    if (!read) return Running::None;
    const std::filesystem::path image(std::wstring(buf, size));
    if (!is_our_copy(platform::win_narrow(image.wstring()))) return Running::None;
    auto self = platform::executable_path();
    if (self && same_build(*self, image)) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
        return Running::BroughtToFront;
    }
    close_process(pid);
    return Running::Closed;
}

}  // namespace kyb_wom::jtalert
