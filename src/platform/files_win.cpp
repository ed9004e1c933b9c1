/*
 * Carries out the replace and append operations through Win32 handles. Both open their file
 * without sharing, write in bounded chunks, flush, and fetch the error text before cleanup calls
 * can change the thread's last error. A replacement moves the finished temporary file over the
 * target; an append records the old length first so that it can cut the file back.
 */
#include "platform/files.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

util::Status write_file_atomic(const std::filesystem::path& link, std::string_view content,
                               std::string_view temp_suffix) {
    auto paths = write_paths(link, temp_suffix);
    if (!paths) return util::Err{paths.error()};
    const auto& [file, tmp] = *paths;
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return util::Err{win_error_text()};
    bool ok = true;
    while (ok && !content.empty()) {
        // WriteFile takes a 32-bit count, so at most 0x40000000 bytes (1 GiB) go per call; 2.5 GiB
        // takes calls of 1, 1 and 0.5 GiB.
        DWORD chunk = content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        ok = WriteFile(h, content.data(), chunk, &written, nullptr) && written > 0;
        content.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(h);
    std::string err = ok ? std::string() : win_error_text();
    CloseHandle(h);
    // The handle has to be closed by now: it was opened with no sharing, which would block the
    // move. Write-through makes the call wait until the move has reached the disk.
    if (ok && !MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        err = win_error_text();
    }
    if (!ok) {
        DeleteFileW(tmp.c_str());
        return util::Err{err};
    }
    return util::ok_status();
}

util::Status append_file(const std::filesystem::path& file, std::string_view first, std::string_view content) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return util::Err{win_error_text()};
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(h, &size) && SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_END);
    // Shares `ok` with the function around it: after one failure later calls write nothing, so the
    // second call below needs no check of its own.
    const auto write_all = [&](std::string_view text) {
        while (ok && !text.empty()) {
            DWORD chunk = text.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(text.size());
            DWORD written = 0;
            ok = WriteFile(h, text.data(), chunk, &written, nullptr) && written > 0;
            text.remove_prefix(written);
        }
    };
    if (ok && size.QuadPart == 0) write_all(first);
    write_all(content);
    ok = ok && FlushFileBuffers(h);
    std::string err = ok ? std::string() : win_error_text();
    // Half a record at the end would spoil the next one appended.
    if (!ok && SetFilePointerEx(h, size, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    CloseHandle(h);
    if (!ok) return util::Err{err};
    return util::ok_status();
}

// The C++ library's copy_file cannot replace a file on Windows here (MinGW's gives "File exists" even when asked
// to overwrite); CopyFileW replaces it, and fails while a running program holds it.
util::Status copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // FALSE lets the copy replace an existing file.
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return util::Err{win_error_text()};
    return util::ok_status();
}

}  // namespace kyb_wom::platform
