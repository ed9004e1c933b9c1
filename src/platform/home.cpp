/*
 * Takes the folder from KYB_HOME first and asks for the executable's path only when that yields
 * nothing.
 */
#include "platform/home.hpp"

#include "platform/datadir.hpp"

namespace kyb_wom::platform {

util::Result<std::filesystem::path> program_dir() {
    if (auto home = env_path("KYB_HOME")) return *home;
    auto exe = executable_path();
    if (!exe) return util::Err{"cartella del programma sconosciuta: " + exe.error()};
    return exe->parent_path();
}

}  // namespace kyb_wom::platform
