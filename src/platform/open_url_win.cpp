
/*
 * Hands a URL to the Windows shell, which opens it with the registered handler, and turns a
 * refusal into an error.
 */
#include <windows.h>
// These need <windows.h> before them.
#include <shellapi.h>

#include "platform/open_url.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

util::Status open_url(std::string_view url) {
    const std::wstring wide = win_widen(url);
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32.
    if (result <= 32) return util::Err{win_error_text()};
    return util::ok_status();
}

}  // namespace kyb_wom::platform
