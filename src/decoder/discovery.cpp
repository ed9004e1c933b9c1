// Finding the decoder program in the hint and the usual install folders.

#include <algorithm>
#include <cstdlib>
#include <set>

#include "decoder/decoder.hpp"
#include "decoder/discovery_steps.hpp"
#include "platform/datadir.hpp"
#include "platform/process.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::decoder {

namespace fs = std::filesystem;

namespace {

// The error code form does not throw for a path that cannot be read; such a path simply counts as
// no file.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The entry's name as UTF-8, or none when it is not valid Unicode text.
std::optional<std::string> utf8_name(const fs::path& p) {
#ifdef _WIN32
    // The conversion can throw on a name that is not valid Unicode, and one odd folder name must
    // not end the whole search.
    try {
        auto u = p.filename().u8string();
        return std::string(u.begin(), u.end());
    } catch (...) {
        return std::nullopt;
    }
#else
    std::string name = p.filename().native();
    if (!util::valid_utf8(name)) return std::nullopt;
    return name;
#endif
}

// Windows paths are compared without regard to case, others exactly.
bool same_component(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    return util::to_lower(platform::path_text(a)) == util::to_lower(platform::path_text(b));
#else
    return a == b;
#endif
}

// True when `p` is `root` or lies inside it.
bool within(const fs::path& p, const fs::path& root) {
    // Works on the text of the paths and never asks the disk, so links are not followed.
    // "C:\WSJT\..\X" normalises to "C:\X" and lies outside "C:\WSJT". Whole components are
    // compared, so "C:\WSJTX" is outside as well.
    fs::path a = p.lexically_normal(), b = root.lexically_normal();
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
        if (ib->empty()) continue;  // the trailing separator of "C:\WSJT\"
        if (ia == a.end() || !same_component(*ia, *ib)) return false;
    }
    return true;
}

// The entries of a folder that can be read, sorted by path; nothing when it cannot be listed.
std::vector<fs::directory_entry> sorted_entries(const fs::path& dir) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // An error part way through ends the loop, and the entries read up to then are kept.
    while (!ec && it != end) {
        out.push_back(*it);
        it.increment(ec);
    }
    // The system lists folders in no fixed order; sorting makes the search give the same answer
    // each time.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return out;
}

bool wsjt_named(const fs::path& p) {
    auto name = utf8_name(p);
    return name && util::starts_with(util::to_lower(*name), "wsjt");
}

// A path with a trailing separator has an empty file name, so its parent is asked instead: both
// "C:\WS" and "C:\WS\" give "WS".
fs::path last_component(const fs::path& p) {
    fs::path n = p.lexically_normal();
    return n.has_filename() ? n.filename() : n.parent_path().filename();
}

// Inside a root named exactly "WS" every folder is accepted. Elsewhere the name must start with
// "ws" or contain "improved", in either case, so "WSJTX" passes and "Tools" does not.
bool ft2_folder_qualifies(const fs::path& root, const fs::path& folder) {
    if (last_component(root) == "WS") return true;
    auto name = utf8_name(folder);
    if (!name) return false;
    std::string lower = util::to_lower(*name);
    return util::starts_with(lower, "ws") || lower.find("improved") != std::string::npos;
}

// The order of the candidates is their priority.
std::optional<fs::path> first_file(std::initializer_list<fs::path> candidates) {
    for (const auto& c : candidates)
        if (is_file(c)) return c;
    return std::nullopt;
}

#ifdef _WIN32
// Folders at the drive root: any local user can create them, so they are searched only when the operator's
// hint points into them.
const std::vector<fs::path> HINT_ONLY_JT9_ROOTS{"C:\\WSJT"};
// "C:\WS" is the root that triggers the accept-all rule of ft2_folder_qualifies.
const std::vector<fs::path> HINT_ONLY_FT2_ROOTS{"C:\\WS", "C:\\WSJT"};

void add_hinted(std::vector<SearchRoot>& roots, std::string_view hint, const std::vector<fs::path>& candidates) {
    for (const auto& root : candidates)
        if (hint_within(hint, root)) roots.push_back({root, false});
}

#endif

}  // namespace

std::optional<fs::path> hint_path(std::string_view hint) {
    std::string trimmed = util::trim(hint);
    if (trimmed.empty()) return std::nullopt;
    return platform::path_of_text(trimmed);
}

// A blank hint lies in no folder, so the hint-only roots stay out of the plan without one.
bool hint_within(std::string_view hint, const fs::path& root) {
    auto h = hint_path(hint);
    return h && within(*h, root);
}

// The hint may name the program itself, its folder, or the folder above "bin", tried in that
// order. A hint that is a file is accepted whatever its name.
std::optional<fs::path> find_from_hint(std::string_view hint, const std::string& file) {
    auto h = hint_path(hint);
    if (!h) return std::nullopt;
    return first_file({*h, *h / file, *h / "bin" / file});
}

// The order of the roots decides which decoder wins, since the search stops at the first match.
// The hint affects the roots only on Windows.
SearchPlan default_plan(std::string_view hint) {
    SearchPlan plan;
#ifdef _WIN32
    plan.file = "jt9.exe";
    std::vector<SearchRoot> installed{{"C:\\Program Files"}, {"C:\\Program Files (x86)"}};
    if (auto local = platform::env_path("LOCALAPPDATA")) installed.push_back({*local / "Programs"});
    plan.jt9_roots = installed;
    add_hinted(plan.jt9_roots, hint, HINT_ONLY_JT9_ROOTS);
    plan.ft2_roots = installed;
    // Hinted roots are appended last, so they rank behind the regular install folders.
    add_hinted(plan.ft2_roots, hint, HINT_ONLY_FT2_ROOTS);
#else
    (void)hint;
    plan.file = "jt9";
    if (auto path = platform::env_var("PATH")) {
        std::size_t start = 0;
        // For "/a:/b" the pieces are 0 to 2 and 3 to 5, then start becomes 6 and the loop ends.
        // When no colon is left, the minimum turns the failed find into the end of the text. Empty
        // pieces are not absolute and drop out below.
        while (start <= path->size()) {
            std::size_t end = std::min(path->find(':', start), path->size());
            fs::path dir = path->substr(start, end - start);
            // A relative entry would make the search depend on the current folder.
            if (dir.is_absolute()) plan.jt9_roots.push_back({dir});
            start = end + 1;
        }
    }
    plan.jt9_roots.push_back({"/usr/bin"});
    plan.jt9_roots.push_back({"/usr/local/bin"});
    // Any folder name under /opt is tried here, not only those that start with "wsjt".
    plan.jt9_roots.push_back({"/opt", true});
#ifdef __APPLE__
    plan.jt9_roots.push_back({"/Applications/wsjtx.app/Contents/MacOS"});
#endif
    plan.ft2_roots.push_back({"/opt"});
#endif
    return plan;
}

// A decoder reached through the hint beats all roots. In each root the program lying directly in
// it comes first, then its subfolders in path order, each with "bin" before the folder itself.
std::optional<fs::path> find_jt9_in(std::string_view hint, const SearchPlan& plan) {
    if (auto found = find_from_hint(hint, plan.file)) return found;
    for (const auto& root : plan.jt9_roots) {
        if (is_file(root.dir / plan.file)) return root.dir / plan.file;
        for (const auto& entry : sorted_entries(root.dir)) {
            if (!root.any_entry && !wsjt_named(entry.path())) continue;
            if (auto found = first_file({entry.path() / "bin" / plan.file, entry.path() / plan.file})) return found;
        }
    }
    return std::nullopt;
}

// Collects all candidates before probing, in order of preference: the known decoder, the one
// find_jt9_in gives, then the FT2 folders. The first that passes has_ft2 is returned, so later
// ones are never probed.
std::optional<fs::path> find_jt9_ft2_in(std::string_view hint, const std::optional<fs::path>& known,
                                        const SearchPlan& plan, const std::function<bool(const fs::path&)>& has_ft2) {
    std::vector<fs::path> candidates;
    if (known) candidates.push_back(*known);
    if (auto found = find_jt9_in(hint, plan)) candidates.push_back(*found);
    for (const auto& root : plan.ft2_roots) {
        auto entries = sorted_entries(root.dir);
        // Reversed so that a higher version in the name tends to come first, "wsjtx-3" before
        // "wsjtx-2". The order is by text, so "wsjtx-9" also comes before "wsjtx-10".
        std::reverse(entries.begin(), entries.end());
        for (const auto& entry : entries) {
            std::error_code ec;
            if (!entry.is_directory(ec) || !ft2_folder_qualifies(root.dir, entry.path())) continue;
            for (const fs::path& c : {entry.path() / "bin" / plan.file, entry.path() / plan.file})
                if (is_file(c)) candidates.push_back(c);
        }
    }
    std::set<fs::path> seen;
    for (const auto& c : candidates) {
        // The known decoder is often found again by the search, and a probe can take seconds, so
        // each normalised path is probed once. "/opt/./a/jt9" and "/opt/a/jt9" count as the same.
        if (!seen.insert(c.lexically_normal()).second) continue;
        if (has_ft2(c)) return c;
    }
    return std::nullopt;
}

std::optional<fs::path> find_jt9(std::string_view hint) { return find_jt9_in(hint, default_plan(hint)); }

// The probe is handed in as a function, so find_jt9_ft2_in itself starts no program.
std::optional<fs::path> find_jt9_ft2(std::string_view hint, const std::optional<fs::path>& known) {
    return find_jt9_ft2_in(hint, known, default_plan(hint), [](const fs::path& p) { return supports_ft2(p); });
}

std::size_t parts_for_processors(unsigned processors) {
    if (processors <= 2) return 1;
    if (processors <= 5) return 2;
    return 3;
}

std::size_t parts_for_this_pc() { return parts_for_processors(platform::available_processors()); }

}  // namespace kyb_wom::decoder
