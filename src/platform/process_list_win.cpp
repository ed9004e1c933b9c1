// Processes through the Tool Help snapshot and process handles.

#include <windows.h>
// These need <windows.h> before them.
#include <tlhelp32.h>

#include <thread>

#include "platform/process_list.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

namespace {

// Asks only for the limited query right, which suffices for the path and is granted for more
// processes than full access.
std::optional<std::filesystem::path> image_of(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (h == nullptr) return std::nullopt;
    wchar_t buf[1024];
    DWORD size = 1024;
    std::optional<std::filesystem::path> out;
    // `size` goes in as the capacity of the buffer and comes back as the length without the
    // closing NUL.
    if (QueryFullProcessImageNameW(h, 0, buf, &size)) out = std::filesystem::path(std::wstring(buf, size));
    CloseHandle(h);
    return out;
}

struct CloseSearch {
    DWORD pid;
    bool sent = false;
};

// `param` carries the address of the caller's CloseSearch, which stays valid because EnumWindows
// returns only after the last callback. Returning TRUE keeps the enumeration going, so each
// visible top-level window of the process gets the message.
BOOL CALLBACK close_windows_of(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<CloseSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->pid && IsWindowVisible(hwnd)) {
        // Posted rather than sent, so a window that has stopped responding cannot block this
        // thread.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        search->sent = true;
    }
    return TRUE;
}

}  // namespace

std::vector<ProcessEntry> processes_where(const std::function<bool(std::string_view name)>& wanted) {
    std::vector<ProcessEntry> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W pe{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        std::string name = win_narrow(pe.szExeFile);
        // Names are tested first, so that only accepted processes are opened for their image.
        if (!wanted(name)) continue;
        ProcessEntry e;
        e.pid = pe.th32ProcessID;
        e.names.push_back(std::move(name));
        e.image = image_of(pe.th32ProcessID);
        out.push_back(std::move(e));
    }
    CloseHandle(snap);
    return out;
}

std::vector<ProcessEntry> list_processes() {
    return processes_where([](std::string_view) { return true; });
}

std::vector<std::string> process_args(std::uint32_t) { return {}; }

std::uint32_t own_pid() { return GetCurrentProcessId(); }

bool ask_to_close(std::uint32_t pid) {
    CloseSearch search{pid};
    EnumWindows(close_windows_of, reinterpret_cast<LPARAM>(&search));
    return search.sent;
}

void terminate_process(std::uint32_t pid) {
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (h == nullptr) return;
    TerminateProcess(h, 1);
    CloseHandle(h);
}

bool wait_process_end(std::uint32_t pid, std::chrono::milliseconds limit) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) return true;
    // The open handle keeps referring to this very process, even if it ends during the wait.
    const DWORD rc = WaitForSingleObject(h, static_cast<DWORD>(limit.count()));
    CloseHandle(h);
    return rc != WAIT_TIMEOUT;
}

}  // namespace kyb_wom::platform
