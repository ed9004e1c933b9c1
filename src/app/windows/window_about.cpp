// The about window "Informazioni su KYB-WOM" (banner, version, what the program is built with), the header's
// logo texture, and opening the bilingual manual in the browser.

#include <imgui.h>
#include <stb_image.h>

#include <array>
#include <string_view>

#include "app/app.hpp"
#include "app/ui/ui_kit.hpp"
#include "art/art.hpp"
#include "assets/embed.hpp"
#include "platform/files.hpp"
#include "platform/home.hpp"
#include "platform/open_url.hpp"
#include "settings/store.hpp"

namespace kyb_wom::assets {
// Draws the about window, hands out the header's logo texture and opens the manual. The banner and
// the logo are turned into textures when first needed and then kept in about_image and logo_image,
// so later frames only draw them. about_body draws the contents and reports a click on the manual
// button; about_window acts on it once the window has been ended. open_manual then finds or writes
// the HTML file and passes it to the browser, with a toast if either step fails.
Bytes about_banner_png();
Bytes manual_html();
}  // namespace kyb_wom::assets

namespace kyb_wom::app {

namespace {

constexpr float CONTENT_WIDTH = 640.0f;
constexpr std::string_view MANUAL_FILE = "Manuale-KYB-WOM.html";

// Each line names the persons or projects and the licence their Debian copyright file states.
constexpr std::array<std::string_view, 5> CREDITS = {
    "Decodifica: jt9 di WSJT-X (Joe Taylor K1JT, Steve Franke K9AN, Bill Somerville G4WJS e il WSJT Development "
    "Group), GPL-3, avviato come programma separato",
    "Radio: Hamlib con rigctld (Frank Singleton, Stéphane Fillod, Nate Bargmann e gli autori di Hamlib), "
    "LGPL-2.1+ / GPL-2+; inoltre Ham Radio Deluxe, DX Lab Commander, FLRig, OmniRig",
    "Librerie: Dear ImGui (Omar Cornut, MIT), GLFW (zlib), PortAudio (Ross Bencina, Phil Burk, MIT), FFTW3 "
    "(Matteo Frigo, Steven G. Johnson, GPL-2+), libcurl (Daniel Stenberg, licenza curl), nlohmann/json (MIT), "
    "{fmt} (MIT), qrcodegen (Project Nayuki, MIT), libserialport (LGPL-3+), stb (Sean Barrett, pubblico dominio "
    "o MIT), utf8proc (MIT), libsodium (ISC); caratteri DejaVu (licenza Bitstream Vera, modifiche di pubblico "
    "dominio)",
    "Compatibile con i protocolli di WSJT-X, JTAlert, GridTracker e Log4OM",
    "KYB-WOM è software libero: GNU GPL versione 3 o successiva (file LICENSE)",
};

// Asks stb for 4 channels whatever the file holds, so the buffer is w × h × 4 bytes; n receives
// the file's own channel count and is not used. The pixels are copied into the image before stb's
// buffer is freed. A picture that does not decode gives none.
std::optional<shell::Image> decode_png(assets::Bytes bytes) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    // The size is widened before the multiplication, so the product is not computed in int. A 1280
    // × 320 picture gives 1,638,400 bytes.
    shell::Image image{w, h, std::vector<std::uint8_t>(px, px + std::size_t(w) * h * 4)};
    stbi_image_free(px);
    return image;
}

// Returns true in the frame in which the manual button is clicked. Without a usable banner the
// texts and the button are still drawn.
bool about_body(const std::optional<shell::Texture>& banner) {
    // An invisible item as wide as the contents: the window sizes itself to what it holds, and
    // this keeps the width the same when there is no banner.
    ImGui::Dummy(ImVec2(CONTENT_WIDTH, 0.0f));
    if (banner && banner->id != 0) {
        // Read before the image is drawn, because drawing it moves the cursor; the border needs
        // the image's own top left corner.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Image(banner->imgui_id(), ImVec2(CONTENT_WIDTH, 160.0f));
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + CONTENT_WIDTH, at.y + 160.0f), to_imgui(BORDER()), 10.0f,
                                            ImDrawFlags_None, 1.0f);
    }
    ui::vspace(10.0f);
    ui::label("KYB-WOM " + std::string(VERSION), 16.0f, TEXT());
    ui::label("Stazione digitale FT8 · FT4 con waterfall integrato", TextSize::BODY, MUTED());
    ui::vspace(8.0f);
    ui::label("COSTRUITO CON", 10.5f, MUTED());
    // The wrap position is counted from the window's left edge, not from the cursor: with the 16
    // px padding, lines break at 16 + 640 = 656.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + CONTENT_WIDTH);
    for (std::string_view line : CREDITS) ui::wrapped_label("·  " + std::string(line), 12.5f, TEXT());
    ImGui::PopTextWrapPos();
    ui::vspace(10.0f);
    return ImGui::Button("Apri il manuale (italiano / English)");
}

}  // namespace

// The reference points into logo_image, so it holds only as long as that member is not replaced.
// The logo is rendered at 128 pixels a side on the first call.
const shell::Texture& KybApp::logo_texture() {
    if (!logo_image) {
        const art::Picture logo = art::render_logo(128);
        logo_image =
            shell::upload_texture(shell::Image{static_cast<int>(logo.width), static_cast<int>(logo.height), logo.rgba});
    }
    return *logo_image;
}

void KybApp::about_window() {
    if (!about_image) {
        if (auto picture = decode_png(assets::about_banner_png())) about_image = shell::upload_texture(*picture);
    }
    bool open = true;
    bool manual = false;
    // Centred again in every frame through the 0.5 pivot, so the window stays in the middle when
    // its automatic size or the display changes.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(ui::card_fill()));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(scale(ACCENT(), 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    const bool shown = ImGui::Begin("Informazioni su KYB-WOM", &open,
                                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    // Popped right after Begin, so the colours and sizes shape this window's frame and not the
    // widgets inside it. The counts must match the pushes above.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (shown) manual = about_body(about_image);
    // Dear ImGui wants End after every Begin, also when Begin returned false.
    ImGui::End();
    if (!open) show_about = false;
    if (manual) open_manual();
}

void KybApp::open_manual() {
    std::optional<std::filesystem::path> target;
    std::error_code ec;
    // The manual installed beside the program comes first. The check takes an error code, so an
    // unreadable path counts as no file instead of throwing.
    if (auto home = platform::program_dir(); home && std::filesystem::is_regular_file(*home / MANUAL_FILE, ec)) {
        target = *home / MANUAL_FILE;
    } else if (auto settings_file = settings::path()) {
        const std::filesystem::path copy = settings_file->parent_path() / MANUAL_FILE;
        // The error code is not looked at here: what counts is whether the write below succeeds,
        // since only then is target set.
        std::filesystem::create_directories(copy.parent_path(), ec);
        // Rewritten on every opening, through a temporary file: a failed write leaves the last copy whole.
        if (platform::write_file_atomic(copy, assets::as_text(assets::manual_html()))) target = copy;
    }
    if (!target || !platform::open_url(platform::file_url(*target))) toast("Impossibile aprire il manuale", RED());
}

}  // namespace kyb_wom::app
