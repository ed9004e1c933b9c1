/*
 * Locates hamlib's tools, builds the rigctld command line and reads the model list printed by
 * rigctl. The search has two steps: hamlib_candidates lists folders by priority and find_hamlib
 * takes the first that holds rigctld. The folder is returned, not the program path, so list_models
 * can start rigctl from the same place. The argument builder and the listing parser start no
 * process; they work on the settings and the text they are given.
 */
#include "cat/hamlib.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "cat/rig.hpp"
#include "platform/datadir.hpp"
#include "platform/process.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

namespace fs = std::filesystem;

std::string exe_name(std::string_view program) {
#ifdef _WIN32
    return fmt::format("{}.exe", program);
#else
    return std::string(program);
#endif
}

// Order is priority: the KYB_HOME folder, then the folders next to the running program, then the
// system-wide places. Folders are listed without checking that they exist, and duplicates are
// harmless because the search stops at the first match.
std::vector<fs::path> hamlib_candidates() {
    std::vector<fs::path> out;
    if (auto home = platform::env_path("KYB_HOME")) out.push_back(*home / "hamlib");
    if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
        out.push_back(exe->parent_path() / "hamlib");
        out.push_back(exe->parent_path());
    }
#ifdef _WIN32
    for (const char* root : {"C:\\Program Files", "C:\\Program Files (x86)"}) {
        std::vector<fs::path> found;
        std::error_code ec;
        // The error_code forms keep a missing or unreadable root from throwing; it then adds no
        // further folders.
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name;
            try {
                name = util::ascii_lower(platform::path_text(it->path().filename()));
            } catch (...) {
                // A file name that cannot be turned into text costs this one entry, not the whole
                // scan.
                continue;
            }
            if (name.starts_with("hamlib")) found.push_back(it->path() / "bin");
        }
        // Descending order puts "hamlib-w64-4.6" ahead of "hamlib-w64-4.5", and the first match
        // wins.
        std::sort(found.begin(), found.end(), std::greater<>());
        out.insert(out.end(), found.begin(), found.end());
    }
#else
    if (auto path = platform::env_var("PATH")) {
        std::string_view rest = *path;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            // Empty PATH entries are dropped: "/a::/b" gives "/a" and "/b".
            if (!entry.empty()) out.emplace_back(std::string(entry));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    out.emplace_back("/usr/bin");
    out.emplace_back("/usr/local/bin");
#endif
    return out;
}

std::optional<fs::path> find_hamlib(const std::vector<fs::path>& candidates) {
    for (const fs::path& dir : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(dir / exe_name("rigctld"), ec)) return dir;
    }
    return std::nullopt;
}

std::optional<fs::path> hamlib_dir() { return find_hamlib(hamlib_candidates()); }

std::vector<std::string> rigctld_args(const CatConfig& c) {
    std::vector<std::string> a = {"-m",       std::to_string(c.cat_model), "-t", std::to_string(c.cat_port), "-T",
                                  "127.0.0.1"};
    auto conf = [&](std::string value) {
        a.emplace_back("-C");
        a.push_back(std::move(value));
    };
    // Models below 3 get no serial device, speed or line settings. From 3 up, a value outside the
    // ranges tested here adds no argument, which leaves that setting to hamlib.
    if (c.cat_model >= 3) {
        a.insert(a.end(), {"-r", c.cat_serial, "-s", std::to_string(c.cat_baud)});
        if (c.cat_data_bits == 7 || c.cat_data_bits == 8) conf(fmt::format("data_bits={}", c.cat_data_bits));
        if (c.cat_stop_bits == 1 || c.cat_stop_bits == 2) conf(fmt::format("stop_bits={}", c.cat_stop_bits));
        static constexpr const char* HANDSHAKE[] = {"", "None", "XONXOFF", "Hardware"};
        if (c.cat_handshake >= 1 && c.cat_handshake <= 3)
            conf(fmt::format("serial_handshake={}", HANDSHAKE[c.cat_handshake]));
        for (auto [name, value] : {std::pair{"dtr_state", c.cat_dtr}, std::pair{"rts_state", c.cat_rts}}) {
            if (value == 1) conf(fmt::format("{}=ON", name));
            if (value == 2) conf(fmt::format("{}=OFF", name));
        }
    }
    if (c.cat_ptt_method == PttMethod::Dtr || c.cat_ptt_method == PttMethod::Rts) {
        a.insert(a.end(), {"-P", c.cat_ptt_method == PttMethod::Dtr ? "DTR" : "RTS"});
        const std::string port = c.ptt_serial();
        // The PTT port is named only where it differs from the CAT port given with "-r": CAT and
        // PTT both on COM3 add nothing, PTT on COM4 adds "-p COM4". Below model 3 there was no
        // "-r", so the port is always named.
        if (c.cat_model < 3 || port != c.cat_serial) a.insert(a.end(), {"-p", port});
    }
    // hamlib's dummy radio has no PTT of its own and refuses "T 1"; every real model brings its own PTT type,
    // which a forced one would override.
    if (c.cat_model == DUMMY_MODEL && c.cat_ptt_method == PttMethod::Cat) a.insert(a.end(), {"-P", "RIG"});
    return a;
}

std::vector<RigModel> parse_models(std::string_view listing) {
    std::vector<RigModel> out;
    const std::string text = util::sanitize_utf8(listing);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const std::string line = util::trim(raw);
        const auto space = line.find_first_of(" \t\r\f\v");
        if (space == std::string::npos) continue;
        const auto id = parse_i32(std::string_view(line).substr(0, space));
        // Lines that do not start with a number, such as the column headings, are skipped here.
        if (!id) continue;
        const std::string body = util::trim(std::string_view(line).substr(space + 1));
        std::vector<std::string> pieces;
        std::size_t from = 0;
        for (;;) {
            // Columns are separated by at least two blanks, so single blanks stay inside a name.
            // "1  Hamlib   Dummy  x" gives id 1 and the pieces "Hamlib", "Dummy" and "x"; the
            // first two form the name "Hamlib Dummy".
            const auto gap = body.find("  ", from);
            std::string piece = util::trim(std::string_view(body).substr(from, gap - from));
            if (!piece.empty()) pieces.push_back(std::move(piece));
            if (gap == std::string::npos) break;
            from = gap + 2;
        }
        if (pieces.empty()) continue;
        out.push_back({*id, pieces.size() == 1 ? pieces[0] : fmt::format("{} {}", pieces[0], pieces[1])});
    }
    return out;
}

util::Result<std::vector<RigModel>> list_models(const std::optional<fs::path>& dir) {
    if (!dir) return util::Err{"Hamlib non trovato"};
    platform::ProcessSpec listing;
    listing.program = *dir / exe_name("rigctl");
    listing.args = {"-l"};
    auto run =
        platform::run_capture(std::move(listing), std::chrono::duration_cast<std::chrono::milliseconds>(LIST_LIMIT));
    if (!run) return util::Err{run.error()};
    // Tested before parsing, since a listing cut off by the time limit could otherwise pass for a
    // complete, shorter one.
    if (run->timed_out) return util::Err{"rigctl non ha risposto entro 5 s"};
    auto models = parse_models(run->out);
    if (models.empty()) return util::Err{"rigctl non ha restituito modelli"};
    return models;
}

}  // namespace kyb_wom::cat
