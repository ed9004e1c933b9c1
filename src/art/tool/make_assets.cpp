// Build-time helper: makes the pictures the program carries ready-made.
//     kyb-art-tool banner OUT.png              the about window's banner, 1600 x 400
//     kyb-art-tool manual TEMPLATE OUT.html    the manual with the 128-pixel logo put in as a data URL

#include <cstdio>
#include <string>
#include <string_view>

#include "art/art.hpp"
#include "platform/files.hpp"

namespace {

// Command-line tool that renders a picture, encodes it as PNG in memory and either saves it or
// embeds it as base64 text in a template. main picks the command by name and exact argument count;
// the failures it handles go through fail, which prints to stderr and gives exit code 1.
constexpr std::string_view LOGO_MARK = "@LOGO_PNG_BASE64@";

// Three bytes become four symbols, and a tail of one or two bytes is padded with '='. "Hi" is 0x48
// 0x69, which yields the indexes 18, 6 and 36 and so "SGk=".
std::string base64(std::string_view bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes of 0x80 and above from being sign-extended into the other bits.
        const unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out.push_back(ALPHABET[(v >> s) & 63]);
    }
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out.push_back(ALPHABET[(v >> 18) & 63]);
        out.push_back(ALPHABET[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? ALPHABET[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "kyb-art-tool: %s\n", text.c_str());
    return 1;
}

int write(const char* path, const std::string& bytes) {
    auto saved = kyb_wom::platform::write_file_atomic(path, bytes);
    return saved ? 0 : fail(std::string(path) + ": " + saved.error());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kyb_wom;
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "banner" && argc == 3) {
        auto png = art::encode_png(art::render_banner(1600, 400));
        return png ? write(argv[2], *png) : fail(png.error());
    }
    if (what == "manual" && argc == 4) {
        auto text = platform::read_whole_file(argv[2]);
        if (!text) return fail(std::string(argv[2]) + ": " + text.error());
        auto png = art::encode_png(art::render_logo(128));
        if (!png) return fail(png.error());
        const std::size_t at = text->find(LOGO_MARK);
        // A template without the mark is an error, so no manual is written with the logo left out.
        if (at == std::string::npos) return fail("the manual template has no logo mark");
        // Just the first mark is replaced; a second one would stay in the text.
        text->replace(at, LOGO_MARK.size(), base64(*png));
        return write(argv[3], *text);
    }
    return fail("usage: kyb-art-tool banner OUT.png | manual TEMPLATE OUT.html");
}
