#include "platform/files.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

util::Status write_file_atomic(const std::filesystem::path& file, std::string_view content,
                               const std::filesystem::path& temp) {
    std::filesystem::path tmp = temp;
    if (tmp.empty()) {
        tmp = file;
        tmp += L".tmp-" + std::to_wstring(GetCurrentProcessId());
    }
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return util::Err{win_error_text()};
    bool ok = true;
    while (ok && !content.empty()) {
        DWORD chunk = content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        ok = WriteFile(h, content.data(), chunk, &written, nullptr) && written > 0;
        content.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(h);
    std::string err = ok ? std::string() : win_error_text();
    CloseHandle(h);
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

// The C++ library's copy_file cannot replace a file on Windows here (MinGW's gives "File exists" even when asked
// to overwrite); CopyFileW replaces it, and fails while a running program holds it.
util::Status copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return util::Err{win_error_text()};
    return util::ok_status();
}

}  // namespace kyb_wom::platform
