/*
 * Turns an in-memory RGBA picture into an image file. The pixel buffer is checked first, then
 * encoded whole into a string by stb_image_write, and the disk is touched only once that has
 * succeeded. Failures come back as error results with Italian messages.
 */
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "app/shell/shell.hpp"

namespace kyb_wom::app::shell {

namespace {

constexpr int JPEG_QUALITY = 92;

// stb_image_write may call this many times for one picture, so each chunk is appended; context is
// the output string in encode.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Going through unsigned char matters: tolower is undefined for negative char values. "A.PNG"
    // gives ".png".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The encoded file in memory, or nothing when the extension names no format we write.
util::Result<std::string> encode(const std::string& ext, const Image& image) {
    std::string out;
    const void* px = image.rgba.data();
    int ok = 0;
    if (ext == ".png") {
        ok = stbi_write_png_to_func(append_bytes, &out, image.width, image.height, 4, px, image.width * 4);
    } else if (ext == ".bmp") {
        ok = stbi_write_bmp_to_func(append_bytes, &out, image.width, image.height, 4, px);
    } else if (ext == ".tga") {
        ok = stbi_write_tga_to_func(append_bytes, &out, image.width, image.height, 4, px);
    } else if (ext == ".jpg" || ext == ".jpeg") {
        // JPEG has no alpha channel, so the fourth byte of each pixel is ignored.
        ok = stbi_write_jpg_to_func(append_bytes, &out, image.width, image.height, 4, px, JPEG_QUALITY);
    } else {
        return util::Err{"formato immagine non riconosciuto: \"" + ext + "\""};
    }
    if (!ok) return util::Err{"codifica dell'immagine non riuscita"};
    return out;
}

// Reads errno on entry, so call it straight after the failed operation, before other calls can
// overwrite it.
util::Status write_error(const std::filesystem::path& path) {
    const std::error_code cause(errno, std::generic_category());
    const std::u8string name = path.u8string();
    return util::Err{"impossibile scrivere " + std::string(name.begin(), name.end()) + ": " + cause.message()};
}

}  // namespace

util::Status save_image(const std::filesystem::path& path, const Image& image) {
    const auto pixels = static_cast<std::size_t>(std::max(image.width, 0)) * std::max(image.height, 0);
    // A 2 by 3 picture must hold exactly 24 bytes; the encoders read that many unchecked.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != pixels * 4)
        return util::Err{"immagine non valida"};
    auto bytes = encode(lower_extension(path), image);
    if (!bytes) return util::Err{bytes.error()};

    // Opening truncates an existing file, hence encoding comes first.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return write_error(path);
    file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Closing flushes buffered bytes, so a full disk may show only in the check after it.
    file.close();
    if (!file) {
        auto error = write_error(path);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);  // a half-written picture is worse than none
        return error;
    }
    return util::ok_status();
}

}  // namespace kyb_wom::app::shell
