#include <cstdlib>
#include <vector>

#include "platform/datadir.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

std::optional<std::string> env_var(const char* name) {
    const wchar_t* value = _wgetenv(win_widen(name).c_str());
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return win_narrow(value);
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

}  // namespace kyb_wom::platform
