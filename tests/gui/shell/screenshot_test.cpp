// Pictures of the real window: size, clear colour, row order, saving; fonts built by the application.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <optional>

#include "assets/assets.hpp"
#include "scripted_app.hpp"

namespace kyb_wom::app::shell::testing {
namespace {

// A panel of widgets in the top-left corner; the rest of the window shows the clear colour.
void draw_widgets() {
    // Static, since ImGui keeps no widget values itself: each frame hands the same variables back
    // in.
    static bool check = true;
    static float value = 0.4f;
    // Set on every frame, so the panel covers x 20 to 320 and y 20 to 220; the pixel tests choose
    // their points from these numbers.
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Pannello di prova", nullptr, ImGuiWindowFlags_NoCollapse);
    ImGui::Text("Ciao dalla shell");
    ImGui::Button("Premi");
    ImGui::Checkbox("Casella", &check);
    ImGui::SliderFloat("Valore", &value, 0.0f, 1.0f);
    ImGui::End();
}

// Runs `draw` every frame, asks for a picture on frame 3 and closes once it has arrived.
std::optional<Image> picture_of(const WindowOptions& options, std::function<void()> draw,
                                std::array<float, 4> clear = {0.2f, 0.4f, 0.6f, 1.0f}) {
    std::optional<Image> shot;
    Script s;
    s.clear = clear;
    // The lambda refers to this function's locals, so it must not be called after picture_of
    // returns.
    s.update = [&](Frame& f, int n) {
        draw();
        // Tried before the request below, so a picture asked for on frame 3 is seen on frame 4 at
        // the earliest. If none comes, ScriptedApp closes at FRAME_LIMIT and the result stays
        // empty, which the callers assert against.
        if (auto img = f.take_screenshot()) {
            shot = std::move(img);
            f.close();
            return;
        }
        if (n == 3) f.request_screenshot();
        f.request_repaint();
    };
    auto st = run_script(options, s);
    // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(st) << st.error();
    return shot;
}

TEST(Screenshot, HasTheWindowSizeTheClearColourAndTopRowFirst) {
    auto shot = picture_of(small_window(), draw_widgets);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 640);
    ASSERT_EQ(shot->height, 480);
    ASSERT_EQ(shot->rgba.size(), 640u * 480u * 4u);
    // The default clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153.
    const Rgba clear{51, 102, 153, 255};
    EXPECT_EQ(pixel(*shot, 600, 440), clear);
    EXPECT_EQ(pixel(*shot, 5, 5), clear);
    // The panel is near the top: inside it in the picture's top half, clear colour at the mirrored place.
    EXPECT_NE(pixel(*shot, 150, 150), clear);
    // Row 330 is below the panel, which ends at 220. A picture with its bottom row first would
    // fail both this check and the one above.
    EXPECT_EQ(pixel(*shot, 150, 480 - 150), clear);

    const auto path = screen_path("shell_widgets.png");
    std::filesystem::create_directories(path.parent_path());
    auto saved = save_image(path, *shot);
    ASSERT_TRUE(saved) << saved.error();
    int w = 0, h = 0, n = 0;
    // The last argument forces four channels, so the buffer has the layout of `rgba` whatever the
    // file holds.
    unsigned char* back = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(std::equal(shot->rgba.begin(), shot->rgba.end(), back));
    stbi_image_free(back);
}

TEST(Screenshot, PictureIsOpaqueWhateverTheClearAlpha) {
    // With a clear alpha of 0, a plain copy of the frame's alpha could leave the background
    // transparent in the saved picture.
    auto shot = picture_of(small_window(), draw_widgets, {1.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(shot);
    EXPECT_EQ(pixel(*shot, 600, 440).a, 255);
    EXPECT_EQ(pixel(*shot, 150, 150).a, 255);
}

TEST(Screenshot, SizeFollowsTheOptionsEvenBelowTheMinimum) {
    WindowOptions o = small_window();
    o.width = 400;
    o.height = 300;
    // The minimum exceeds the requested size both ways, so clamping to it would give 1100 x 720.
    o.min_width = 1100;
    o.min_height = 720;
    auto shot = picture_of(o, [] {});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 400);
    EXPECT_EQ(shot->height, 300);
}

TEST(Screenshot, NoWidgetMemoryFileIsKept) {
    bool checked = false;
    Script s;
    s.update = [&](Frame& f, int) {
        // A null name turns off ImGui's own loading and saving of window layout, so one run cannot
        // affect the next.
        EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
        checked = true;
        f.close();
    };
    ASSERT_TRUE(ran(run_script(small_window(), s)));
    EXPECT_TRUE(checked);
}

// The glyph ranges must outlive the atlas build.
const ImWchar ITALIAN_RANGES[] = {0x0020, 0x00FF, 0x2014, 0x2014, 0};

TEST(Fonts, AtlasBuiltInCreateIsTheTextureTheRendererUses) {
    ImFont* font = nullptr;
    bool texture_matches = false;
    bool has_accents = false;
    std::optional<Image> shot;
    // Calls run() directly and not run_script, because the fonts have to be set up in the factory,
    // before the first frame.
    auto create = [&]() -> std::unique_ptr<App> {
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        ImFontConfig cfg;
        // The bytes belong to the assets; with the default setting the atlas would take ownership
        // and free them.
        cfg.FontDataOwnedByAtlas = false;
        const auto bytes = assets::dejavu_sans();
        font = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                              40.0f, &cfg, ITALIAN_RANGES);
        io.Fonts->Build();
        Script s;
        s.clear = {0, 0, 0, 1};
        s.update = [&](Frame& f, int n) {
            if (n == 1) {
                // Fetched again, because the locals of `create` are gone when the frames run; only
                // the test's own variables may be captured.
                ImGuiIO& fio = ImGui::GetIO();
                unsigned char* atlas = nullptr;
                int w = 0, h = 0;
                fio.Fonts->GetTexDataAsRGBA32(&atlas, &w, &h);
                std::vector<unsigned char> uploaded(static_cast<std::size_t>(w) * h * 4);
                GLint previous = 0;
                // The binding is put back after the read, so the renderer's state is not disturbed
                // in mid-frame.
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(fio.Fonts->TexID)));
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
                texture_matches = fio.Fonts->TexID != nullptr && std::equal(uploaded.begin(), uploaded.end(), atlas);
                // The NoFallback lookup returns null for a missing glyph, where the ordinary one
                // would hand back a substitute and hide the gap.
                has_accents = font->FindGlyphNoFallback(0x00E8) && font->FindGlyphNoFallback(0x2014);
            }
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(620, 120));
            ImGui::Begin("Caratteri", nullptr, ImGuiWindowFlags_NoTitleBar);
            ImGui::TextUnformatted("Perché così — città");
            ImGui::End();
            if (auto img = f.take_screenshot()) {
                shot = std::move(img);
                f.close();
            }
            if (n == 3) f.request_screenshot();
            f.request_repaint();
        };
        return std::make_unique<ScriptedApp>(s);
    };
    auto st = run(small_window(), create);
    ASSERT_TRUE(st) << st.error();
    EXPECT_TRUE(texture_matches);
    EXPECT_TRUE(has_accents);
    ASSERT_TRUE(shot);
    ASSERT_TRUE(save_image(screen_path("shell_fonts.png"), *shot));
    // White text on the dark panel: a 40 px line leaves plenty of bright pixels.
    int bright = 0;
    // The loops cover exactly the panel, 620 x 120 = 74400 pixels, so the threshold asks for about
    // 2% of them.
    for (int y = 10; y < 130; ++y)
        for (int x = 10; x < 630; ++x) bright += pixel(*shot, x, y).r > 200;
    EXPECT_GT(bright, 1500);
}

}  // namespace
}  // namespace kyb_wom::app::shell::testing
