#pragma once
// Instances of the program side by side: the current instance name, the data folders, the rig name, and the
// operations on further instances (list, create, launch, desktop shortcut).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instance/once_cell.hpp"
#include "platform/file_lock.hpp"
#include "util/result.hpp"

namespace kyb_wom::instance {

// Name of the current instance, set at most once at start; unset or empty is the main instance.
extern OnceCell<std::string> NAME;

inline constexpr std::string_view EMPTY_NAME_ERROR = "scrivi un nome (lettere e numeri, es. RX2)";
inline constexpr std::string_view NO_DATA_DIR_ERROR = "cartella dati non trovata";
inline constexpr std::string_view NO_DESKTOP_ERROR = "cartella Desktop non trovata";
inline constexpr std::size_t MAX_NAME_CHARS = 16;

// The base folder ("KYB-WOM" in APPDATA, else in HOME/.config), which is also the main instance's folder.
std::optional<std::filesystem::path> base_dir();
// Data folder of the instance `name` (used unchanged); the base folder for the empty name.
std::optional<std::filesystem::path> dir_for(std::string_view name);
// The current instance name; empty for the main instance.
std::string name();
// Stores the cleaned `typed` name as the current name when none is stored yet.
void set(std::string_view typed);
// Data folder of the current instance.
std::optional<std::filesystem::path> data_dir();
// "KYB-WOM" or "KYB-WOM-NAME" for the current instance, fixed on first use.
const std::string& rig_name();
// Rig name of the instance `name`.
std::string rig_name_for(std::string_view name);

// Clean form of a typed name: capital letters, digits and "-", at most 16 characters, no "-" at either end.
// Names the operating system reserves for devices (CON, NUL, COM1, ...) clean to the empty name.
std::string clean(std::string_view typed);

// Names of the existing further instances, sorted by bytes.
std::vector<std::string> list();
// Creates the instance `typed` with first settings taken from the current instance; returns the clean name.
util::Result<std::string> create(std::string_view typed);
// Program file to start for an instance.
util::Result<std::filesystem::path> program();
// Starts the program for the instance `typed` (empty: the main instance); returns the clean name.
util::Result<std::string> launch(std::string_view typed);
// Puts a desktop shortcut that starts the instance `typed`; returns the path of the shortcut file.
util::Result<std::filesystem::path> desktop_shortcut(std::string_view typed);

// The file in an instance's data folder that the process showing that instance keeps locked.
inline constexpr std::string_view LOCK_FILE_NAME = "kyb-wom.lock";
// Whether another process has the instance `typed` open now.
bool is_open(std::string_view typed);
// Locks the current instance's data folder for this process, trying again for up to `wait` while another
// process holds it. Without a data folder, or when the folder cannot be made, the lock is Failed and the
// program runs without it.
platform::FileLock lock_current(std::chrono::milliseconds wait);
// How the instance is named in the message that it is open already: its name, or "principale".
std::string open_text(std::string_view name);

using Pairs = std::vector<std::pair<std::string, std::string>>;
// First settings of a new instance: `current` (sorted by key) with the override table applied; `n` is the
// number of further instances counted with the new one. A port in `taken` (used by an existing instance) is
// passed over for the next free one.
Pairs first_settings(Pairs current, std::size_t n, const std::set<std::uint16_t>& taken = {});

}  // namespace kyb_wom::instance
