/*
 * Draws the logo at each icon size and packs the pictures into a Windows ICO file, built whole in
 * memory before the disk is touched. ico_bytes encodes all the PNGs first, because the directory
 * ahead of them must state their lengths and offsets. write_ico saves the bytes only once they are
 * complete, so a failed encoding creates neither folder nor file.
 */
#include "icon/icon.hpp"

#include <fmt/format.h>

#include "platform/datadir.hpp"
#include "platform/files.hpp"

namespace kyb_wom::icon {

namespace {

constexpr std::size_t HEADER = 6;
constexpr std::size_t ENTRY = 16;

// Low byte first, as ICO fields are little-endian: 0x0120 goes out as 20 01.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

art::Picture render(std::uint32_t size) { return art::render_logo(size); }

IconData icon_data() {
    art::Picture p = art::render_logo(64);
    return IconData{std::move(p.rgba), p.width, p.height};
}

util::Result<std::string> ico_bytes() {
    std::vector<std::string> images;
    for (std::uint32_t size : SIZES) {
        auto png = art::encode_png(render(size));
        if (!png) return util::Err{png.error()};
        images.push_back(std::move(*png));
    }
    std::string out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(images.size()));
    // The first image follows the directory: 6 + 16 · 6 = 102. Each entry then moves the offset on
    // by its PNG's length, so images must be appended in entry order.
    auto offset = static_cast<std::uint32_t>(HEADER + ENTRY * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Width and height have one byte each, so 256 is written as 0.
        const std::uint32_t side = SIZES[i] >= 256 ? 0 : SIZES[i];
        out.push_back(static_cast<char>(side));
        out.push_back(static_cast<char>(side));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 0);  // colour planes: 0, which every reader of PNG entries accepts
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& png : images) out += png;
    return out;
}

util::Status write_ico(const std::filesystem::path& path) {
    auto bytes = ico_bytes();
    if (!bytes) return util::Err{bytes.error()};
    // A folder error is not reported by itself; the result of the write decides.
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    if (auto saved = platform::write_file_atomic(path, *bytes); !saved)
        return util::Err{fmt::format("impossibile scrivere \"{}\": {}", platform::path_text(path), saved.error())};
    return util::ok_status();
}

}  // namespace kyb_wom::icon
