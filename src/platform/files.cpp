#include "platform/files.hpp"

#include <fstream>
#include <iterator>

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
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return util::Err{"lettura non riuscita"};
    return bytes;
}

}  // namespace kyb_wom::platform
