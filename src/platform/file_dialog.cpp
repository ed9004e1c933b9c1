// The zenity side of the file dialogs: its command line and the reading of its answer.

#include "platform/file_dialog.hpp"

#include <fmt/format.h>

#include "platform/datadir.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::platform {

namespace {

std::string last_line(const std::string& text) {
    // Trimmed first so that a closing line end is not taken for the start of an empty last line.
    std::string t = util::trim(text);
    const auto nl = t.find_last_of('\n');
    return nl == std::string::npos ? t : util::trim(t.substr(nl + 1));
}

}  // namespace

std::vector<std::string> zenity_args(const DialogRequest& request, const std::filesystem::path& folder) {
    std::vector<std::string> args{"--file-selection", "--title=" + request.title};
    if (request.save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    // A folder with a trailing separator makes zenity start in it without choosing a file.
    std::string start = folder.empty() ? std::string() : (folder / "").string();
    // With folder /home/u and file_name log.adi, a save dialog gets --filename=/home/u/log.adi and
    // an open dialog --filename=/home/u/. The proposed name is left out when opening.
    if (request.save) start += request.file_name;
    if (!start.empty()) args.push_back("--filename=" + start);
    for (const FileFilter& f : request.filters) {
        std::string patterns;
        for (const auto& ext : f.extensions) patterns += " *." + ext;
        // The patterns are case-sensitive, so each extension gets an upper-case twin unless it is
        // in capitals already. ADIF with adi and adif becomes "ADIF | *.adi *.adif *.ADI *.ADIF".
        for (const auto& ext : f.extensions)
            if (util::ascii_upper(ext) != ext) patterns += " *." + util::ascii_upper(ext);
        args.push_back(fmt::format("--file-filter={} |{}", f.name, patterns));
    }
    return args;
}

ProcessSpec zenity_launch(std::vector<std::string> args) {
    ProcessSpec launch;
    launch.program = "zenity";
    launch.args = std::move(args);
    // The user's own UTF-8 locale is kept, so that the buttons speak the user's language.
    std::optional<std::string> ctype = env_var("LC_ALL");
    // Follows the C library's precedence: LC_ALL, LC_CTYPE, LANG. env_var gives none for an empty
    // value, so an empty LC_ALL falls through to the next one.
    if (!ctype) ctype = env_var("LC_CTYPE");
    if (!ctype) ctype = env_var("LANG");
    const std::string name = util::to_upper(ctype.value_or(""));
    // Both spellings occur, as in it_IT.UTF-8 and it_IT.utf8. LC_ALL is the one overridden because
    // it outranks the other two; with none of them set the name is empty and the override applies
    // as well.
    if (name.find("UTF-8") == std::string::npos && name.find("UTF8") == std::string::npos)
        launch.env = {{"LC_ALL", "C.UTF-8"}};
    return launch;
}

DialogAnswer zenity_answer(std::optional<int> exit_code, const std::string& out, const std::string& err) {
    if (!exit_code) return util::Err{"zenity interrotto"};
    // Code 1 stands for a cancel and for a missing display alike, and only the error output tells
    // them apart.
    if (*exit_code == 1) {
        if (err.find("cannot open display") != std::string::npos)
            return util::Err{fmt::format("zenity non può aprire lo schermo ({})", last_line(err))};
        return std::optional<std::filesystem::path>{};
    }
    if (*exit_code != 0) {
        const std::string why = last_line(err);
        return util::Err{why.empty() ? fmt::format("zenity è uscito con il codice {}", *exit_code)
                                     : fmt::format("zenity è uscito con il codice {}: {}", *exit_code, why)};
    }
    std::string path = out;
    // Takes off one line end at most instead of trimming, because a file name may itself end in a
    // space: "/a/b \n" gives "/a/b ".
    if (path.ends_with('\n')) path.pop_back();
    if (path.ends_with('\r')) path.pop_back();
    if (path.empty()) return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{std::filesystem::path(path)};
}

}  // namespace kyb_wom::platform
