// Encoding the pictures and writing the artwork files.

#include <fmt/format.h>
#include <stb_image_write.h>

#include <array>

#include "art/art.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"

namespace kyb_wom::art {

namespace {

// Encodes pictures to PNG or BMP in memory and writes a fixed table of artwork to a folder. The
// stb writers hand their output to this callback piece by piece, and it collects the pieces in the
// std::string passed as context. write_all walks the table, makes each picture, encodes it by its
// bmp flag and saves it, stopping at the first failure.
void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

struct ArtFile {
    std::string name;
    // A plain function pointer, so makers that need one size go through the small adapters below,
    // which ignore the height.
    Picture (*make)(std::uint32_t, std::uint32_t);
    std::uint32_t width, height;
    bool bmp;
};

Picture logo_of(std::uint32_t n, std::uint32_t) { return render_logo(n); }
Picture small_of(std::uint32_t n, std::uint32_t) { return installer_small(n); }

// The array size must match the rows: with fewer rows the leftover entries would have a null make,
// which write_all would call.
const std::array<ArtFile, 10>& art_files() {
    static const std::array<ArtFile, 10> files{{
        {"logo-1024.png", logo_of, 1024, 1024, false},
        {"logo-512.png", logo_of, 512, 512, false},
        {"logo-256.png", logo_of, 256, 256, false},
        {"logo-128.png", logo_of, 128, 128, false},
        {"banner-1600x400.png", render_banner, 1600, 400, false},
        {"banner-social-1200x630.png", render_banner, 1200, 630, false},
        {"installer-wizard.bmp", installer_side, 164, 314, true},
        {"installer-wizard-2x.bmp", installer_side, 328, 628, true},
        {"installer-small.bmp", small_of, 55, 55, true},
        {"installer-small-2x.bmp", small_of, 110, 110, true},
    }};
    return files;
}

}  // namespace

// An empty picture is refused before stb is called. The last argument is the row stride in bytes,
// width * 4.
util::Result<std::string> encode_png(const Picture& picture) {
    std::string out;
    if (picture.width == 0 || picture.height == 0 ||
        !stbi_write_png_to_func(append, &out, static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                                picture.rgba.data(), static_cast<int>(picture.width * 4)))
        return util::Err{"codifica PNG non riuscita"};
    return out;
}

util::Result<std::string> encode_bmp(const Picture& picture) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t(picture.width) * picture.height * 3);
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        rgb.insert(rgb.end(), &picture.rgba[i], &picture.rgba[i + 3]);
    std::string out;
    if (picture.width == 0 || picture.height == 0 ||
        !stbi_write_bmp_to_func(append, &out, static_cast<int>(picture.width), static_cast<int>(picture.height), 3,
                                rgb.data()))
        return util::Err{"codifica BMP non riuscita"};
    return out;
}

// On failure the files saved so far stay in the folder, but their names are not returned; the list
// comes back just when the whole table was written.
util::Result<std::vector<std::string>> write_all(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The second check catches a path that is not a directory although no error was reported; ec
    // is then clear, so the message is supplied by hand.
    if (ec || !std::filesystem::is_directory(folder, ec))
        return util::Err{fmt::format("impossibile creare la cartella \"{}\": {}", platform::path_text(folder),
                                     ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message())};
    std::vector<std::string> written;
    for (const ArtFile& f : art_files()) {
        const Picture picture = f.make(f.width, f.height);
        util::Result<std::string> bytes = f.bmp ? encode_bmp(picture) : encode_png(picture);
        if (!bytes) return util::Err{fmt::format("{}: {}", f.name, bytes.error())};
        const std::filesystem::path path = folder / f.name;
        if (auto saved = platform::write_file_atomic(path, *bytes); !saved)
            return util::Err{
                fmt::format("{}: impossibile scrivere \"{}\": {}", f.name, platform::path_text(path), saved.error())};
        // Holds the bare file name, without the folder, in table order.
        written.push_back(f.name);
    }
    return written;
}

}  // namespace kyb_wom::art
