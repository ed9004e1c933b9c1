// The frame function: every timer of the program is a comparison of this frame's time with a deadline kept
// in the state, so the steps run once per frame, in this order, and none of them waits.

#include <filesystem>
#include <system_error>

#include "app/bands.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/layout.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/ui_kit.hpp"
#include "editmenu/editmenu.hpp"

namespace kyb_wom::app {

namespace {
// Frames of screenshot mode at which a picture is asked for: 120, then every 90th from 180 on.
bool screenshot_frame(std::uint64_t n) { return n == 120 || (n >= 121 && n % 90 == 0); }
constexpr std::uint64_t LAST_SCREENSHOT_FRAME = 1200;
constexpr double REPAINT_AFTER = 0.033;
}  // namespace

void KybApp::update(shell::Frame& frame) {
    const double now = now_utc();
    ui::keep_text_on_escape();
    ui::keyboard_navigation();
    apply_theme();
    repaint_or_screenshot(frame);
    refuse_placeholder_tx();
    period_clock(now);
    late_tx_start(now);
    hound_tx_floor();
    radio_step(now);
    lookups_and_watch(now);
    jtalert_step(now);
    clock_step(now);
    tx_watchdog(now);
    remote_tick(now);
    psk_step(now);
    decoder_results(now);
    decode_passes(now);
    watch_audio(now);
    refuse_placeholder_tx();  // once more for what the steps since the first check switched on
    tx_audio(now);
    settings_autosave(now);
    tx_history_step(now);
    pump_audio(now);
    waterfall_picture();
    expire_tags(now);
    panels(now);
    toast_area(now);
    windows(system_now());
    udp_step(now);
    cloud_events();
    log_saves();
    answer_pending_click();
    forget_stale_qso_start();
    close_on_termination_request(frame);
    // An edit-menu action is carried out over the next frames by key presses; they must come at once.
    if (editmenu::wants_frame(*ImGui::GetCurrentContext())) frame.request_repaint();
}

void KybApp::apply_theme() {
    const ThemeApplied wanted = theme ? ThemeApplied::Light : ThemeApplied::Dark;
    if (theme_applied == wanted) return;
    LIGHT = theme;
    setup_style();
    theme_applied = wanted;
}

void KybApp::repaint_or_screenshot(shell::Frame& frame) {
    if (!screenshot) {
        frame.request_repaint_after(REPAINT_AFTER);
        return;
    }
    if (exit_requested) return;
    ++frame_count;
    if (screenshot_frame(frame_count)) frame.request_screenshot();
    if (auto picture = frame.take_screenshot()) {
        std::error_code ignored;
        const auto folder = screenshot->parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
        end_screenshot_mode(frame, shell::save_image(*screenshot, *picture).ok() ? 0 : 1);
        return;
    }
    if (frame_count > LAST_SCREENSHOT_FRAME) {
        end_screenshot_mode(frame, 1);
        return;
    }
    frame.request_repaint();
}

void KybApp::end_screenshot_mode(shell::Frame& frame, int code) {
    exit_requested = true;
    if (exit_with) exit_with(code);
    frame.close();
}

void KybApp::windows(double system_now) {
    file_dialog_step();
    if (show_settings) settings_window();
    if (log_draft) log_window();
    if (show_about) about_window();
    if (show_clock) clock_window(system_now);
    if (adif_export) adif_window();
}

std::array<float, 4> KybApp::clear_color() const {
    const Color bg = BG();
    return {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f};
}

double KybApp::period_len() const { return mode_info(mode).period; }

}  // namespace kyb_wom::app
