#pragma once
// The one file dialog the program may have open, and what its answer is for. The dialog runs beside the frame
// loop; the frame that finds its answer does the work.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/file_dialog.hpp"

namespace kyb_wom::app {

// One file of a save: the suffix of its name (".cbr", "-50.edi", ".adi") and its text.
struct NamedText {
    std::string suffix;
    std::string text;
};

// The ADIF export of a date range: the file text and how many QSOs it holds.
struct ExportJob {
    std::string text;
    std::size_t count = 0;
};
// A contest session's files and the number of its log entries.
struct ContestSaveJob {
    std::vector<NamedText> files;
    std::size_t count = 0;
};
// The worked-before file chosen in the Log tab.
struct ImportPickJob {};

struct FileJob {
    platform::FileDialog dialog;
    std::variant<ExportJob, ContestSaveJob, ImportPickJob> purpose;
};

// Whether the path names one of the instance's own files (settings.ini, the station log, its recovery file, or
// a temporary file of one of them): no save may replace those.
bool station_file(const std::filesystem::path& file);

}  // namespace kyb_wom::app
