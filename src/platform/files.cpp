#include "platform/files.hpp"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/memory.hpp"
#include "platform/process.hpp"

namespace kyb_wom::platform {

util::Result<std::string> read_whole_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        return util::Err{std::make_error_code(std::errc::is_a_directory).message()};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        (void)std::filesystem::status(file, ec);
        return util::Err{ec ? ec.message() : std::string("lettura non riuscita")};
    }
    // One read of the size the file has now (a station log runs to tens of megabytes), then whatever it
    // grew by meanwhile.
    std::string bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        bytes.reserve(static_cast<std::size_t>(size));
        prefer_large_pages(bytes.data(), bytes.capacity());
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return util::Err{"lettura non riuscita"};
    in.clear();
    char more[65536];
    while (in.read(more, sizeof more) || in.gcount() > 0) bytes.append(more, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return util::Err{"lettura non riuscita"};
    return bytes;
}

util::Result<std::filesystem::path> link_target(const std::filesystem::path& file) {
    // As many links as the system itself follows before it gives up on a path.
    constexpr int MAX_LINKS = 40;
    std::filesystem::path at = file;
    for (int hop = 0; hop <= MAX_LINKS; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
        std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec) return util::Err{ec.message()};
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return util::Err{std::make_error_code(std::errc::too_many_symbolic_link_levels).message()};
}

util::Result<WritePaths> write_paths(const std::filesystem::path& file, std::string_view temp_suffix) {
    // The rename replaces what it is given: a link would become a file of its own, and the file it points
    // to (in a synced or backed-up folder) would stop getting the writes.
    auto target = link_target(file);
    if (!target) return util::Err{target.error()};
    WritePaths paths{*target, *target};
    const std::string suffix =
        temp_suffix.empty() ? ".tmp-" + std::to_string(own_process_id()) : std::string(temp_suffix);
    paths.temp += std::filesystem::path(std::u8string(suffix.begin(), suffix.end()));
    return paths;
}

bool dangling_link(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return false;
    return !std::filesystem::exists(file, ec);
}

std::string utc_file_stamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

}  // namespace kyb_wom::platform
