#pragma once
// The decoder search over a given list of folders, so that the search order can be checked on any system.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyb_wom::decoder {

struct SearchRoot {
    std::filesystem::path dir;
    // Every entry of the folder is tried (a folder of programs such as /opt); otherwise only entries whose
    // name begins with "wsjt".
    bool any_entry = false;
};

struct SearchPlan {
    std::string file;                   // "jt9" or "jt9.exe"
    std::vector<SearchRoot> jt9_roots;  // for find_jt9, in order
    std::vector<SearchRoot> ft2_roots;  // for find_jt9_ft2, in order
};

// The folders of this system, with the folders at a drive root that may only be searched because the hint
// lies in one of them.
SearchPlan default_plan(std::string_view hint);

// The hint as a path (trimmed; none when empty).
std::optional<std::filesystem::path> hint_path(std::string_view hint);
// True when the hint names `root` or something inside it (compared by path components).
bool hint_within(std::string_view hint, const std::filesystem::path& root);
// The first of hint, hint/file, hint/bin/file that is an existing file.
std::optional<std::filesystem::path> find_from_hint(std::string_view hint, const std::string& file);

std::optional<std::filesystem::path> find_jt9_in(std::string_view hint, const SearchPlan& plan);
std::optional<std::filesystem::path> find_jt9_ft2_in(std::string_view hint,
                                                     const std::optional<std::filesystem::path>& known,
                                                     const SearchPlan& plan,
                                                     const std::function<bool(const std::filesystem::path&)>& has_ft2);

}  // namespace kyb_wom::decoder
