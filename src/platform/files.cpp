#include "platform/files.hpp"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/memory.hpp"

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
