#include <stdlib.h>

#include <string>
#include <system_error>

#include "platform/env.hpp"
#include "platform/win_text.hpp"

namespace kyb_wom::platform {

namespace {

bool valid_name(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The C runtime's copy (read by _wgetenv) and the process block (inherited by children) are kept in step.
util::Status put(std::string_view name, const wchar_t* value) {
    const std::wstring wname = win_widen(name);
    std::wstring entry = wname + L"=" + (value ? value : L"");
    // _wputenv with "NAME=" removes NAME from the runtime's copy and from the block as well: the block is set
    // last, so that an empty value is kept there (where the program reads it).
    if (_wputenv(entry.c_str()) != 0) return util::Err{"impossibile cambiare l'ambiente del programma"};
    if (!SetEnvironmentVariableW(wname.c_str(), value)) return util::Err{win_error_text()};
    return util::ok_status();
}

}  // namespace

util::Status set_env_var(std::string_view name, std::string_view value) {
    if (!valid_name(name) || value.find('\0') != std::string_view::npos)
        return util::Err{"nome o valore di variabile d'ambiente non valido"};
    const std::wstring wvalue = win_widen(value);
    return put(name, wvalue.c_str());
}

util::Status unset_env_var(std::string_view name) {
    if (!valid_name(name)) return util::Err{"nome di variabile d'ambiente non valido"};
    return put(name, nullptr);
}

}  // namespace kyb_wom::platform
