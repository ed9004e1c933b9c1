// The shell's services that must work, or do nothing harmlessly, without a window.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/shell/shell.hpp"

namespace kyb_wom::app::shell {
namespace {

namespace fs = std::filesystem;

// Both sides must be at least 2, since the ramps divide by w - 1 and h - 1. Red runs left to right
// and green top to bottom, so a flipped or shifted copy differs: at w = 37, x = 18 gives 18 * 255
// / 36 = 127 and x = 36 gives 255.
Image gradient(int w, int h) {
    Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &img.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
            p[2] = 128;
            p[3] = 255;
        }
    return img;
}

class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("kyb-shell-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code remove_all reports a failure instead of throwing, which in a
        // destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

TEST(HeadlessTextures, DoNothingWithoutAWindow) {
    const Image img = gradient(8, 4);
    Texture t = upload_texture(img);
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(t.imgui_id(), nullptr);
    update_texture(t, img);
    EXPECT_EQ(t.id, 0u);
    // An id set by hand, with no upload behind it: free_texture must still reset it to 0.
    Texture stale{7, 8, 4};
    free_texture(stale);
    EXPECT_EQ(stale.id, 0u) << "a texture of a window that is gone is forgotten";
    rebuild_font_texture();
}

TEST(SaveImage, EveryFormatByExtensionReadsBackAtItsSize) {
    TempFolder dir;
    const Image img = gradient(37, 21);
    for (const char* name : {"a.png", "b.PNG", "c.bmp", "d.tga", "e.jpg", "f.jpeg"}) {
        const fs::path path = dir / name;
        auto st = save_image(path, img);
        ASSERT_TRUE(st) << name << ": " << st.error();
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels makes the buffer w * h * 4 bytes whatever the file stores. A file
        // without alpha reads back as 255, which is what gradient wrote.
        unsigned char* back = stbi_load(path.string().c_str(), &w, &h, &n, 4);
        ASSERT_NE(back, nullptr) << name;
        EXPECT_EQ(w, 37) << name;
        EXPECT_EQ(h, 21) << name;
        // The extension keeps its case, so "b.PNG" gives ".PNG" and is compared pixel by pixel
        // like the other lossless ones.
        const std::string ext = path.extension().string();
        if (ext != ".jpg" && ext != ".jpeg") {
            EXPECT_TRUE(std::equal(img.rgba.begin(), img.rgba.end(), back)) << name << ": lossless formats keep pixels";
        }
        stbi_image_free(back);
    }
}

TEST(SaveImage, RefusesWhatItCannotWrite) {
    TempFolder dir;
    const Image img = gradient(4, 4);
    EXPECT_FALSE(save_image(dir / "picture.gif", img));
    EXPECT_FALSE(save_image(dir / "picture", img));
    EXPECT_FALSE(save_image(dir / "missing-folder" / "a.png", img));
    EXPECT_FALSE(fs::exists(dir / "missing-folder"));
    Image short_buffer = img;
    // 63 bytes remain while the size still says 4 × 4 × 4 = 64, so a writer that trusted the size
    // would read past the end.
    short_buffer.rgba.pop_back();
    EXPECT_FALSE(save_image(dir / "short.png", short_buffer));
    EXPECT_FALSE(save_image(dir / "empty.png", Image{}));
    EXPECT_FALSE(fs::exists(dir / "short.png"));
}

TEST(SaveImage, UnwritableFileLeavesNoPartialFile) {
    TempFolder dir;
    // A folder already holding the target's name makes opening it for writing fail whatever the
    // user's rights are.
    fs::create_directories(dir / "a-folder.png");
    auto st = save_image(dir / "a-folder.png", gradient(4, 4));
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().find("a-folder.png"), std::string::npos) << st.error();
    EXPECT_TRUE(fs::is_directory(dir / "a-folder.png"));
}

}  // namespace
}  // namespace kyb_wom::app::shell
