#pragma once
// Contest operation of the application: sessions derived from the log and the contest state of the engine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/contest_ui/contest_state.hpp"
#include "app/windows/file_jobs.hpp"
#include "util/result.hpp"

namespace kyb_wom::app::contest_ui {

// The first lines of a session's ADIF file.
inline constexpr std::string_view CONTEST_ADIF_HEADER =
    "KYB-WOM contest log\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KYB-WOM <EOH>\n";

// The decimal text with a "." before every group of three digits from the right (1.234.567).
std::string thousands(std::uint64_t n);

// Writes the files of one save beside the path chosen in the dialog (the first file at that path) and returns
// the names written, in order, or the first error. A name taken by another program's file, by one of the
// station's own files or by an earlier file of the same save is numbered ("-2", "-3", …).
util::Result<std::vector<std::string>> write_files(const std::vector<NamedText>& files,
                                                   const std::filesystem::path& chosen);

// "{contest}-{call}-{date}" with the call's "/" and every blank, "/", ":" and backslash turned into "-".
std::string base_name(std::string contest_name, std::string_view call, double first_time);

// Whether a click on the restart button restarts (a click within the armed time) rather than arming it.
inline bool restart_confirmed(const std::optional<double>& armed_until, double now) {
    return armed_until && now < *armed_until;
}

}  // namespace kyb_wom::app::contest_ui
