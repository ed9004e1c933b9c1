#pragma once
// Finding and running hamlib's programs: rigctld for the worker, rigctl for the model list.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cat/config.hpp"
#include "util/result.hpp"

namespace kyb_wom::cat {

// One radio model known to hamlib.
struct RigModel {
    std::int32_t id = 0;
    std::string name;
    bool operator==(const RigModel&) const = default;
};

// The program file name of a hamlib tool on this system ("rigctld.exe" on Windows).
std::string exe_name(std::string_view program);
// The folders searched for rigctld, in order.
std::vector<std::filesystem::path> hamlib_candidates();
// The first of `candidates` that holds rigctld.
std::optional<std::filesystem::path> find_hamlib(const std::vector<std::filesystem::path>& candidates);
// The folder that holds rigctld, or none.
std::optional<std::filesystem::path> hamlib_dir();

// hamlib's model number of its dummy radio.
inline constexpr std::int32_t DUMMY_MODEL = 1;
// rigctld's arguments for the settings.
std::vector<std::string> rigctld_args(const CatConfig& config);

inline constexpr auto LIST_LIMIT = std::chrono::seconds(5);
// The radio models of `rigctl -l` in its folder, in the order printed.
util::Result<std::vector<RigModel>> list_models(const std::optional<std::filesystem::path>& dir);
// The models read from rigctl's listing.
std::vector<RigModel> parse_models(std::string_view listing);

}  // namespace kyb_wom::cat
