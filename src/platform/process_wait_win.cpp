/*
 * Opens the process with SYNCHRONIZE alone, the right WaitForSingleObject needs, and waits on that
 * handle without a limit.
 */
#include <windows.h>

#include "platform/process_wait.hpp"

namespace kyb_wom::platform {

void wait_for_process_exit(std::uint32_t pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return;
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
}

}  // namespace kyb_wom::platform
