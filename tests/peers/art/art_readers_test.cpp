// The pictures against real readers: icoutils, ImageMagick, pngcheck, and Pillow's Lanczos filter.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "art/art.hpp"
#include "platform/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom {
namespace {

using testing::ScratchDir;

// Runs a program to its end, for at most 60 seconds. ASSERT cannot be used in a function that
// returns a value, so a program that does not start is recorded as a failure and an empty result
// goes back; callers still check what they got.
platform::Captured run(const std::string& program, std::vector<std::string> args,
                       std::vector<std::pair<std::string, std::string>> env = {}) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.env = std::move(env);
    auto done = platform::run_capture(spec, std::chrono::seconds(60));
    if (!done) ADD_FAILURE() << program << " cannot run (is it installed?): " << done.error();
    return done ? *done : platform::Captured{};
}

// Empty lines are dropped, so the counts below do not depend on trailing newlines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

TEST(ArtReaders, IconFileIsReadByIcotoolImageMagickAndPngcheck) {
    ScratchDir dir("kyb-ico");
    const auto ico = (dir / "kyb-wom.ico").string();
    const auto written = run(KYB_PROGRAM, {"--write-icon", ico});
    ASSERT_EQ(written.exit_code, 0) << written.err;
    // On success the program prints nothing; the artwork switch, in contrast, lists its files.
    EXPECT_EQ(written.out, "");

    const auto listed = run("icotool", {"-l", ico});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    const std::vector<std::string> entries = lines(listed.out);
    ASSERT_EQ(entries.size(), 6u) << listed.out;
    // The order counts as well: entry i must be the i-th size, largest first.
    const int sizes[] = {256, 64, 48, 32, 24, 16};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string n = std::to_string(sizes[i]);
        EXPECT_NE(entries[i].find("--width=" + n + " --height=" + n + " --bit-depth=32"), std::string::npos)
            << entries[i];
    }
    const auto identified = run("identify", {ico});
    EXPECT_EQ(identified.exit_code, 0) << identified.err;
    const std::vector<std::string> images = lines(identified.out);
    ASSERT_EQ(images.size(), 6u) << identified.out;
    // The blanks around PNG match the format as a word of its own in each line.
    for (const auto& l : images) EXPECT_NE(l.find(" PNG "), std::string::npos) << l;

    // Serves twice: as the target for the extracted pictures, and further down as a path that
    // cannot be written because it is a folder.
    std::filesystem::create_directories(dir / "x");
    const auto extracted = run("icotool", {"-x", "-o", (dir / "x").string(), ico});
    ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
    int pngs = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir / "x")) {
        const auto checked = run("pngcheck", {f.path().string()});
        EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
        EXPECT_NE(checked.out.find("32-bit RGB+alpha"), std::string::npos) << checked.out;
        // Counted, because an empty folder would pass the loop without a single check.
        ++pngs;
    }
    EXPECT_EQ(pngs, 6);

    // A path that cannot be written: "icon: " and the Italian text naming it, exit 1, the folder untouched.
    const auto failed = run(KYB_PROGRAM, {"--write-icon", (dir / "x").string()});
    EXPECT_EQ(failed.exit_code, 1);
    // rfind from position 0 tests for a prefix, so whatever follows the quoted path may differ.
    EXPECT_EQ(failed.err.rfind("icon: impossibile scrivere \"" + (dir / "x").string() + "\"", 0), 0u) << failed.err;
}

TEST(ArtReaders, ArtworkFilesAtTheirSizesAndTheSameBytesEachRun) {
    ScratchDir dir("kyb-art");
    const auto first = run(KYB_PROGRAM, {"--write-art", (dir / "one").string()}, {{"WINDIR", ""}});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // The program lists the files it wrote, one per line; these names drive all the checks below.
    const std::vector<std::string> names = lines(first.out);
    ASSERT_EQ(names.size(), 10u) << first.out;
    EXPECT_EQ(names.front(), "logo-1024.png");
    EXPECT_EQ(names.back(), "installer-small-2x.bmp");

    // The PNGs have an alpha channel, the BMPs do not. A name missing from this map makes at()
    // throw, which fails the test.
    const std::map<std::string, std::string> expected = {
        {"logo-1024.png", "PNG 1024x1024 srgba"},      {"logo-512.png", "PNG 512x512 srgba"},
        {"logo-256.png", "PNG 256x256 srgba"},         {"logo-128.png", "PNG 128x128 srgba"},
        {"banner-1600x400.png", "PNG 1600x400 srgba"}, {"banner-social-1200x630.png", "PNG 1200x630 srgba"},
        {"installer-wizard.bmp", "BMP3 164x314 srgb"}, {"installer-wizard-2x.bmp", "BMP3 328x628 srgb"},
        {"installer-small.bmp", "BMP3 55x55 srgb"},    {"installer-small-2x.bmp", "BMP3 110x110 srgb"}};
    for (const std::string& name : names) {
        const auto id = run("identify", {"-format", "%m %wx%h %[channels]", (dir / "one" / name).string()});
        EXPECT_EQ(id.out, expected.at(name)) << name << " " << id.err;
    }
    // A second run into another folder: anything that varies between runs, such as a time or
    // random data, would show up as differing bytes.
    const auto second = run(KYB_PROGRAM, {"--write-art", (dir / "two").string()}, {{"WINDIR", ""}});
    ASSERT_EQ(second.exit_code, 0);
    for (const std::string& name : names)
        EXPECT_EQ(testing::read_text(dir / "one" / name), testing::read_text(dir / "two" / name)) << name;

    // A plain file where a parent folder is needed makes the creation fail whatever rights the
    // user has.
    testing::write_text(dir / "blocker", "x");
    const auto failed = run(KYB_PROGRAM, {"--write-art", (dir / "blocker/art").string()});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err.rfind("art: impossibile creare la cartella \"" + (dir / "blocker/art").string() + "\"", 0), 0u)
        << failed.err;
}

// A one-channel picture with sharp edges, fine stripes, pixel noise and a ramp: what a resampler gets wrong shows
// here. Its levels stay within 64..192 because Pillow rounds and clips to 8 bits between its two passes, while
// ours stays in floats: where the first pass rings beyond 0..255 the two differ by design, not by fault.
art::Picture test_picture(std::uint32_t w, std::uint32_t h) {
    art::Picture p = art::Picture::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The ramp runs from left to right: at x = 150 of 301 it is 38250 / 301 = 127.
            std::uint8_t v = static_cast<std::uint8_t>((x * 255) / w);
            // In the upper half every other block of 7 by 5 pixels is inverted, which gives hard
            // edges in both directions.
            if ((x / 7 + y / 5) % 2 == 0 && y < h / 2) v = 255 - v;
            // The lower right corner becomes diagonal stripes with a period of three pixels,
            // detail that shrinking has to filter out.
            if (x > w * 2 / 3 && y > h * 2 / 3) v = ((x + y) % 3 == 0) ? 0 : 240;
            std::uint8_t* c = p.at(x, y);
            // Halving and shifting brings 0..255 into the range the comment above asks for: 0
            // gives 64, 240 gives 184 and 255 gives 64 + 127 = 191.
            c[0] = c[1] = c[2] = static_cast<std::uint8_t>(64 + v / 2);
            c[3] = 255;
        }
    return p;
}

TEST(ArtReaders, Lanczos3IsWithinOneLevelOfPillow) {
    ScratchDir dir("kyb-lanczos");
    // Odd sides give scale factors that are not whole for most targets, so the filter has to work
    // at uneven positions.
    const art::Picture source = test_picture(301, 257);
    {
        // The block closes the stream, so the file is complete before Python opens it.
        std::ofstream pgm(dir / "in.pgm", std::ios::binary);
        pgm << "P5\n" << source.width << " " << source.height << "\n255\n";
        // Steps over four bytes at a time and keeps red; the three colours are equal, so one byte
        // per pixel says it all.
        for (std::size_t i = 0; i < source.rgba.size(); i += 4) pgm.put(static_cast<char>(source.rgba[i]));
    }
    // Covers shrinking, growing (640 by 500) and a change of height alone (301 by 100).
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = {{256, 256}, {64, 64}, {48, 48},   {32, 32},
                                                                        {24, 24},   {16, 16}, {640, 500}, {301, 100}};
    std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "for w, h in [";
    // Leaves a comma after the last pair, which Python accepts in a list.
    for (auto [w, h] : sizes) script += "(" + std::to_string(w) + "," + std::to_string(h) + "),";
    script += "]:\n    sys.stdout.buffer.write(im.resize((w, h), Image.LANCZOS).tobytes())\n";
    const auto pillow = run("/usr/bin/python3", {"-c", script, (dir / "in.pgm").string()});
    ASSERT_EQ(pillow.exit_code, 0) << pillow.err;
    // Pillow's pictures arrive back to back without separators, one byte per pixel, so the offset
    // has to follow the order of sizes: the second starts at 256 * 256 = 65536.
    std::size_t at = 0;
    for (auto [w, h] : sizes) {
        const art::Picture ours = art::resize_lanczos3(source, w, h);
        int worst = 0;
        for (std::uint32_t i = 0; i < w * h; ++i) {
            ASSERT_LT(at + i, pillow.out.size());
            // The output is a string of char, which may be signed: without the cast to unsigned
            // char a level of 191 could read as -65.
            worst =
                std::max(worst, std::abs(int(ours.rgba[i * 4]) - int(static_cast<unsigned char>(pillow.out[at + i]))));
        }
        EXPECT_LE(worst, 1) << w << "x" << h;
        at += std::size_t(w) * h;
    }
    // Nothing may be left over, or the two sides disagree about the sizes.
    EXPECT_EQ(at, pillow.out.size());
}

}  // namespace
}  // namespace kyb_wom
