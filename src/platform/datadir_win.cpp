#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/datadir.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

namespace {

// Read from the process block, not the C runtime's copy: the runtime cannot hold a variable set to an empty
// text (putting "NAME=" removes NAME there), the block can.
std::optional<std::wstring> block_value(const char* name) {
    const std::wstring wname = win_widen(name);
    std::vector<wchar_t> buf(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (n < buf.size()) return std::wstring(buf.data(), n);
        buf.resize(n);
    }
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
    auto value = block_value(name);
    if (!value || value->empty()) return std::nullopt;
    return win_narrow(*value);
}

std::optional<std::string> env_value(const char* name) {
    auto value = block_value(name);
    if (!value) return std::nullopt;
    const std::wstring_view text(*value);
    // A lone surrogate is no Unicode text: the variable reads as unset rather than as a mangled value.
    if (!text.empty() && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr) == 0)
        return std::nullopt;
    return win_narrow(text);
}

util::Result<std::filesystem::path> executable_path() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return util::Err{win_error_text()};
        if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

std::string path_text(const std::filesystem::path& p) { return win_narrow(p.native()); }
std::filesystem::path path_of_text(std::string_view text) { return std::filesystem::path(win_widen(text)); }

}  // namespace kyb_wom::platform
