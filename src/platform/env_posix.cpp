/*
 * Changes the environment through setenv and unsetenv, once the name has been checked.
 */
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/env.hpp"

namespace kyb_wom::platform {

namespace {

bool valid_name(std::string_view name) {
    // A '=' would end the name early in the stored entry, and a NUL would cut the C string short.
    return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

util::Status errno_status(int rc) {
    if (rc == 0) return util::ok_status();
    // errno is read while the call's argument strings still exist, so freeing them cannot disturb
    // it.
    return util::Err{std::error_code(errno, std::generic_category()).message()};
}

}  // namespace

util::Status set_env_var(std::string_view name, std::string_view value) {
    if (!valid_name(name) || value.find('\0') != std::string_view::npos)
        return util::Err{"nome o valore di variabile d'ambiente non valido"};
    // The copies supply the closing NUL a string_view lacks; the last argument, 1, replaces an
    // existing value.
    return errno_status(::setenv(std::string(name).c_str(), std::string(value).c_str(), 1));
}

util::Status unset_env_var(std::string_view name) {
    if (!valid_name(name)) return util::Err{"nome di variabile d'ambiente non valido"};
    return errno_status(::unsetenv(std::string(name).c_str()));
}

}  // namespace kyb_wom::platform
