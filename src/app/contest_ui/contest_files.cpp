// Saving a contest session: the contest files for the organisers (Cabrillo, or EDI per band for EU-VHF) and an
// ADIF file of only the session's QSOs, written beside the name the operator chose without replacing a file of
// another program, nor one of the station's own files.

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "app/contest_ui/contest_ui.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app::contest_ui {

namespace {

// Numbered names tried beside a taken one before the save gives up.
constexpr int LAST_NUMBER = 999;

// The text names only the file, not its folder. write_files returns it when the path chosen in the
// dialog is one of the station's own files.
std::string refused_text(const std::filesystem::path& file) {
    return fmt::format("{} è un file di KYB-WOM, scegli un altro nome", platform::path_text(file.filename()));
}

// Whether a candidate may be written: free, or a file this program wrote that this save has not written yet.
util::Result<bool> may_write(const std::filesystem::path& candidate,
                             const std::vector<std::filesystem::path>& written) {
    // The station's files are refused before the content test below, so one that happens to
    // contain the program's name still cannot be overwritten.
    if (station_file(candidate)) return false;
    // A file written moments ago in this save carries the program's mark too, so without this test
    // a second file with the same name would replace the first.
    if (std::find(written.begin(), written.end(), candidate) != written.end()) return false;
    std::error_code ec;
    const bool exists = std::filesystem::exists(candidate, ec);
    // A failed existence check ends the whole save with an error instead of counting as a taken
    // name, since the next numbers would be tried in the same folder.
    if (ec) return util::Err{fmt::format("{}: {}", platform::path_text(candidate), ec.message())};
    if (!exists) return true;
    // An existing file counts as this program's own when its text contains "KYB-WOM", which the
    // ADIF header carries. A file that cannot be read counts as taken, so the caller moves on to
    // the next number.
    auto text = platform::read_whole_file(candidate);
    return text && text->find("KYB-WOM") != std::string::npos;
}

}  // namespace

std::string thousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever the digits still to come are a multiple of three. For 1234567
        // that is at i = 1 (6 left) and i = 4 (3 left), giving 1.234.567. The i > 0 test keeps
        // 123456 from starting with a dot.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// Files are written one after the other and the first error stops the loop. Files written before
// the error stay on disk, though their names are not returned.
util::Result<std::vector<std::string>> write_files(const std::vector<NamedText>& files,
                                                   const std::filesystem::path& chosen) {
    std::vector<std::string> names;
    if (files.empty()) return names;
    const std::filesystem::path folder = chosen.parent_path();
    const std::string name = platform::path_text(chosen.filename());
    std::string stem;
    // The stem is the part all files of the save share. "x-50.edi" with suffix "-50.edi" gives
    // "x", so the next file becomes "x-144.edi" and not "x-50-144.edi". The size test keeps a name
    // that is nothing but the suffix from giving an empty stem.
    if (name.ends_with(files[0].suffix) && name.size() > files[0].suffix.size())
        stem = name.substr(0, name.size() - files[0].suffix.size());
    else
        stem = chosen.has_extension() ? platform::path_text(chosen.stem()) : name;

    std::vector<std::filesystem::path> written;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const NamedText& f = files[i];
        // A first file whose chosen name has an extension keeps that name exactly, even an unusual
        // one: "x.log" stays "x.log" and the ADIF beside it becomes "x.adi". Without an extension
        // the suffix is added.
        std::filesystem::path candidate =
            (i == 0 && chosen.has_extension()) ? chosen : folder / fmt::format("{}{}", stem, f.suffix);
        std::optional<std::filesystem::path> accepted;
        // The name the operator chose is taken without may_write, so an existing file there is
        // replaced; just the station's own files are refused. A first file that had its suffix
        // added differs from the chosen path and goes through the numbering below.
        if (i == 0 && candidate == chosen) {
            if (station_file(chosen)) return util::Err{refused_text(chosen)};
            accepted = chosen;
        }
        for (int n = 1; !accepted && n <= LAST_NUMBER; ++n) {
            // The first try is the plain name, so numbering starts at 2: "x.adi", then "x-2.adi",
            // up to "x-999.adi".
            if (n > 1) candidate = folder / fmt::format("{}-{}{}", stem, n, f.suffix);
            auto ok = may_write(candidate, written);
            if (!ok) return util::Err{ok.error()};
            if (*ok) accepted = candidate;
        }
        if (!accepted)
            return util::Err{
                fmt::format("nessun nome libero per {}{} in {}", stem, f.suffix, platform::path_text(folder))};
        if (util::Status st = platform::write_file_atomic(*accepted, f.text); !st) return util::Err{st.error()};
        // Recorded after the write succeeded, so that may_write refuses this path to the later
        // files of the same save.
        written.push_back(*accepted);
        names.push_back(platform::path_text(accepted->filename()));
    }
    return names;
}

// " n0call/p " with the contest "WW DIGI" gives "WW-DIGI-N0CALL-P-" followed by the date as eight
// digits. The replaced characters would otherwise split the name into folders or be refused by
// some file systems.
std::string base_name(std::string contest_name, std::string_view call, double first_time) {
    std::string own = util::to_upper(util::trim(call));
    std::replace(own.begin(), own.end(), '/', '-');
    std::string base = fmt::format("{}-{}-{}", contest_name, own, fmt_time(first_time, "%Y%m%d"));
    for (char& c : base)
        if (c == ' ' || c == '/' || c == ':' || c == '\\') c = '-';
    return base;
}

}  // namespace kyb_wom::app::contest_ui

namespace kyb_wom::app {

// With `what` 0 the result holds the contest files and the ADIF, with 1 the contest files alone,
// with 2 the ADIF alone. A returned list is never empty, which save_contest relies on when it
// takes the first suffix. The operator has already been told the reason when nullopt comes back.
std::optional<std::vector<NamedText>> KybApp::contest_files(const contest_ui::Session& session, std::uint8_t what) {
    const std::vector<contest::Qso> qsos = session_qsos(session);
    std::vector<NamedText> files;
    if (what != 2 && session.contest == contest::Contest::EU_VHF) {
        // EDI files exist for 6 m and 2 m only; QSOs on other bands stay in the ADIF file.
        std::set<std::uint32_t> bands;
        for (const contest::Qso& q : qsos)
            if (const auto b = contest::band_number(q.band); b == 6 || b == 2) bands.insert(b);
        // This ends the combined save as well, before any ADIF text is built; `what` 2 does not
        // enter this branch and still gives the ADIF.
        if (bands.empty()) {
            toast("Nessun QSO su 6 m o 2 m: nessun file EDI", AMBER());
            return std::nullopt;
        }
        // The fixed order puts the 6 m file first when both bands were worked, so its suffix is
        // the one in the proposed name.
        for (std::uint32_t b : {6u, 2u}) {
            if (!bands.count(b)) continue;
            // The band goes into the suffix only when two EDI files need telling apart: one band
            // gives "x.edi", two give "x-50.edi" and "x-144.edi".
            const std::string suffix = bands.size() == 1 ? ".edi" : (b == 6 ? "-50.edi" : "-144.edi");
            files.push_back(
                {suffix, contest::edi(contest_config, my_call, my_grid, b, std::to_string(tx_power_w), qsos)});
        }
    } else if (what != 2) {
        files.push_back({".cbr", contest::cabrillo(session.contest, contest_config, my_call, my_grid, qsos)});
    }
    if (what != 1) {
        std::string text(contest_ui::CONTEST_ADIF_HEADER);
        for (std::size_t i : session.indices) {
            // Positions past the end of the log are skipped, as session_qsos does, so both kinds
            // of file hold the same QSOs.
            if (i >= log.size()) continue;
            text += adif_record(log[i]);
            text += "\n";
        }
        files.push_back({".adi", std::move(text)});
    }
    return files;
}

void KybApp::save_contest(std::uint8_t what) {
    const auto session = picked_session();
    if (!session) {
        toast("Nessun QSO di contest nel registro", AMBER());
        return;
    }
    auto files = contest_files(*session, what);
    if (!files) return;
    // A session is created with its first entry, so front() is valid here. That entry's time dates
    // the file name and is also handed to the lookup of the contest name.
    const double first = log[session->indices.front()].time_off;
    const std::string base = contest_ui::base_name(contest_config.name_for(session->contest, first), my_call, first);
    const std::string proposed = base + files->front().suffix;
    platform::DialogRequest request{true, "Salva il log del contest", {}, proposed, {}};
    // The texts are built before the dialog opens and travel in the job, so QSOs logged while the
    // operator picks a name are neither in the files nor in the count.
    open_file_dialog(request, ContestSaveJob{std::move(*files), session->indices.size()});
}

void KybApp::finish_contest_save(const ContestSaveJob& job, const std::filesystem::path& file) {
    auto names = contest_ui::write_files(job.files, file);
    if (!names) {
        toast(fmt::format("Impossibile salvare: {}", names.error()), RED());
        return;
    }
    std::string joined;
    // Names are joined with " e ", as in "x.cbr e x.adi"; the separator is left out before the
    // first.
    for (const auto& n : *names) joined += (joined.empty() ? "" : " e ") + n;
    toast(fmt::format("{} QSO salvati in {}", job.count, joined), GREEN());
}

}  // namespace kyb_wom::app
