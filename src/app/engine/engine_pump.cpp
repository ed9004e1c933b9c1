// Keeping data flowing and state on disk: the settings autosave, the audio pump from the simulator or the
// capture into the waterfall and the 12 kHz ring, and the waterfall picture.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/cards/waterfall_image.hpp"
#include "app/kyb_app.hpp"
#include "app/receive_ring.hpp"
#include "settings/store.hpp"

namespace kyb_wom::app {

namespace {
constexpr double AUTOSAVE_EVERY = 2.0;
// Seconds the simulated audio may fall behind the clock before the gap is skipped.
constexpr double SIM_MAX_LAG = 1.0;
constexpr double RATE = 12000.0;
// Seconds without receive samples after which the input level shows its floor.
constexpr double LEVEL_HOLD = 1.0;
constexpr dsp::Rgb PAUSE_COLOR{150, 40, 64};

// Turns decibels into an amplitude factor: 20 dB gives 10, and 0 dB gives 1.
float gain_of(float db) { return std::pow(10.0f, db / 20.0f); }

void put_pixel(std::vector<std::uint8_t>& rgba, std::size_t at, dsp::Rgb c) {
    rgba[at] = c.r;
    rgba[at + 1] = c.g;
    rgba[at + 2] = c.b;
    rgba[at + 3] = 255;
}
}  // namespace

namespace {

// Paints waterfall row i, where 0 is the newest, into its place in the picture. The picture is
// used as a ring of MAX_ROWS lines, so that new rows can be added without moving the old ones.
void write_row(const dsp::Waterfall& waterfall, std::size_t i, const dsp::Lut& lut, float brightness, float contrast,
               shell::Image& picture) {
    constexpr std::size_t W = dsp::BINS;
    const std::size_t row_at = (waterfall_head(waterfall) + i) % dsp::MAX_ROWS * W * 4;
    // Rows not received yet get the lowest colour, so a short waterfall still fills the picture.
    if (i >= waterfall.rows.size()) {
        for (std::size_t x = 0; x < W; ++x) put_pixel(picture.rgba, row_at + x * 4, lut[0]);
        return;
    }
    // With contrast 1 and brightness 0 the values from -7 to 27 span the palette: (-7 + 7) / 34 is
    // 0 and (27 + 7) / 34 is 1. A higher contrast narrows that span.
    const float scale = 34.0f / contrast;
    const float offset = brightness + 7.0f;
    const dsp::Bins& bins = waterfall.rows[i].bins;
    for (std::size_t x = 0; x < W; ++x) {
        const float v = bins[x];
        if (std::isnan(v)) {
            put_pixel(picture.rgba, row_at + x * 4, PAUSE_COLOR);
            continue;
        }
        const float level = std::clamp((v + offset) / scale, 0.0f, 1.0f);
        // The clamp lets NaN through, as from infinity divided by infinity, and casting NaN to an
        // integer is undefined; it becomes index 0.
        const auto index = static_cast<std::size_t>(255.0f * (std::isnan(level) ? 0.0f : level));
        put_pixel(picture.rgba, row_at + x * 4, lut[std::min<std::size_t>(index, 255)]);
    }
}

}  // namespace

std::size_t waterfall_head(const dsp::Waterfall& waterfall) {
    return (dsp::MAX_ROWS - waterfall.rows_added % dsp::MAX_ROWS) % dsp::MAX_ROWS;
}

shell::Image waterfall_image(const dsp::Waterfall& waterfall, const dsp::Lut& lut, float brightness, float contrast) {
    constexpr int W = static_cast<int>(dsp::BINS);
    constexpr int H = static_cast<int>(dsp::MAX_ROWS);
    shell::Image image{W, H, std::vector<std::uint8_t>(static_cast<std::size_t>(W) * H * 4, 0)};
    for (std::size_t i = 0; i < dsp::MAX_ROWS; ++i) write_row(waterfall, i, lut, brightness, contrast, image);
    return image;
}

// Expects the rows to be in the waterfall already, since the head comes from its current
// rows_added; the other lines of the picture stay as they are.
void write_newest_rows(const dsp::Waterfall& waterfall, std::size_t count, const dsp::Lut& lut, float brightness,
                       float contrast, shell::Image& picture) {
    for (std::size_t i = 0; i < std::min(count, dsp::MAX_ROWS); ++i)
        write_row(waterfall, i, lut, brightness, contrast, picture);
}

// Decides between repainting everything and adding only the new rows. Adding needs a picture that
// matches the last written state: if 10 rows were written and 3 added, the waterfall must now hold
// 13, or MAX_ROWS once full. A cleared or replaced waterfall fails this and is repainted whole.
PictureWrite picture_write(const dsp::Waterfall& waterfall, const PictureWritten& last, bool restyled) {
    // Unsigned, so a counter that went back wraps to a huge number; the comparison with
    // last.rows_added below rules that case out.
    const std::uint64_t added = waterfall.rows_added - last.rows_added;
    const bool follows = added <= dsp::MAX_ROWS && waterfall.rows_added >= last.rows_added &&
                         waterfall.rows.size() == std::min<std::uint64_t>(dsp::MAX_ROWS, last.rows + added);
    if (restyled || !follows) return PictureWrite{true, 0};
    return PictureWrite{false, static_cast<std::size_t>(added)};
}

void KybApp::settings_autosave(double now) {
    if (screenshot || now - autosave_at < AUTOSAVE_EVERY) return;
    autosave_at = now;
    const auto list = settings_values();
    std::string text = settings::render(list);
    // Comparing the rendered text spares a write when no value has changed.
    if (text == saved_settings) return;
    // Also after a failure: the same content is tried again once some value changes, and at exit.
    save_settings(list);
    saved_settings = std::move(text);
}

bool KybApp::save_settings(const std::vector<std::pair<std::string, std::string>>& list) {
    const util::Status saved = settings::save_checked(list);
    if (saved) {
        settings_save_error.clear();
        return true;
    }
    const auto file = settings::path();
    std::string notice = fmt::format("impostazioni non salvate: {}", saved.error());
    if (file) notice += fmt::format(" ({})", file->string());
    // One notice for a failure that goes on, not one at every change.
    if (notice != settings_save_error) toast(notice, RED());
    // Remembered until a save succeeds, so a later failure with the same text is told again after
    // a success.
    settings_save_error = std::move(notice);
    return false;
}

void KybApp::pump_audio(double now) {
    const bool pushed = [&] {
        const float gain = gain_of(rx_gain_db);
        if (audio_source == 1) {
            if (!capture || !capture->samples) return false;
            std::vector<float> taken = capture->samples->take();
            if (taken.empty()) return false;
            for (float& s : taken) s *= gain;
            // The block is taken to end now, so its first sample lies its own length earlier: 1200
            // samples give 0.1 s.
            const double first = now - static_cast<double>(taken.size()) / RATE;
            waterfall.push(taken, first);
            append_to_ring(rx_ring, rx_ring_end, taken, now);
            return true;
        }
        if (audio_source != 0) return false;
        // After a stall of 5 s only the last second is generated, which bounds the buffer and the
        // work of one frame.
        if (now - sim_time > SIM_MAX_LAG) sim_time = now - SIM_MAX_LAG;
        const double span = std::floor((now - sim_time) * RATE);
        if (!(span >= 1.0)) return false;
        std::vector<float> buffer(static_cast<std::size_t>(span), 0.0f);
        sim.generate(sim_time, buffer);
        for (float& s : buffer) s *= gain;
        waterfall.push(buffer, sim_time);
        // Advances by the whole samples made, not to now, so the fraction cut off by floor carries
        // over: 200.5 samples due give 200, and the half counts towards the next frame.
        sim_time += span / RATE;
        return true;
    }();
    // A source that went quiet (a network stream without a sender) must not leave its last level shown.
    if (pushed)
        level_samples_at = now;
    else if (now - level_samples_at > LEVEL_HOLD)
        waterfall.level = dsp::LEVEL_START;
}

void KybApp::waterfall_picture() {
    if (!waterfall_dirty && !waterfall.dirty && waterfall_texture) return;
    // Must run before the flags are cleared, as it reads waterfall_dirty. A missing texture forces
    // the whole picture, so the partial path below can rely on one.
    const PictureWrite write = picture_write(waterfall, waterfall_written, waterfall_dirty || !waterfall_texture);
    waterfall_dirty = false;
    waterfall.dirty = false;
    waterfall_written = PictureWritten{waterfall.rows_added, waterfall.rows.size()};
    if (write.whole) {
        waterfall_pixels = waterfall_image(waterfall, palette_lut, wf_brightness, wf_contrast);
        if (!waterfall_texture)
            waterfall_texture = shell::upload_texture(waterfall_pixels, shell::Scaling::Smooth, true);
        else
            shell::update_texture(*waterfall_texture, waterfall_pixels);
        return;
    }
    if (write.newest == 0) return;  // only the average changed, which the picture does not show
    write_newest_rows(waterfall, write.newest, palette_lut, wf_brightness, wf_contrast, waterfall_pixels);
    // The new rows lie from the head down, and past the bottom row go on at the top.
    const auto head = static_cast<int>(waterfall_head(waterfall));
    const int rows = static_cast<int>(dsp::MAX_ROWS);
    const int count = static_cast<int>(write.newest);
    shell::update_texture_rows(*waterfall_texture, waterfall_pixels, head, std::min(count, rows - head));
    if (head + count > rows) shell::update_texture_rows(*waterfall_texture, waterfall_pixels, 0, head + count - rows);
}

}  // namespace kyb_wom::app
