// The header strip: logo, title, dial frequency with the band and mode selectors, and on the right the UTC
// clock, the station button, the radio pill and the settings, manual and theme buttons.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/bands.hpp"
#include "app/cards/bars_logic.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_hover.hpp"
#include "audio/audio.hpp"
#include "instance/instance.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr float BUTTON_H = 34.0f;
constexpr float CLOCK_W = 170.0f;
constexpr float BAND_H = 22.0f;
// Item spacing of the header row when it is narrowed, and the number of spacings between its items.
constexpr float TIGHT_SPACING = 4.0f;
// Multiplied by the spacing saved per gap when the header is narrowed; it has to follow the number
// of items placed in the row.
constexpr float ITEMS = 10.0f;

ImVec2 v2(float x, float y) { return ImVec2(x, y); }

struct ButtonLook {
    // A fill or stroke with alpha 0 means that look_button draws none.
    Color fill{0, 0, 0, 0};
    Color stroke{0, 0, 0, 0};
    float radius = 10.0f;
    Color text;
    float size = 13.0f;
    Family family = Family::Proportional;
};

// The size of a button: its text with padding at each side and 4 points above and below, but at
// least min. A text 30 wide with pad_x 10 gives 50; one 20 wide gives 40, or 48 where min asks for
// 48.
ImVec2 text_box(std::string_view text, const ButtonLook& look, float pad_x, ImVec2 min) {
    const ImVec2 t = ui::text_size(text, look.size, look.family);
    return v2(std::max(min.x, t.x + 2.0f * pad_x), std::max(min.y, t.y + 8.0f));
}

// A button of its own look at the cursor; its hovered state outlines it in the accent colour.
bool look_button(const char* id, std::string_view text, ImVec2 size, const ButtonLook& look) {
    // Taken before InvisibleButton, which moves the cursor on; the drawing below needs the old
    // corner.
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, size);
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    const ImVec2 p1(p0.x + size.x, p0.y + size.y);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Color fill = look.fill;
    // Held wins over hovered. Hovering fills only a button that is transparent at rest; a filled
    // one keeps its colour and shows the outline alone.
    if (held)
        fill = pick(rgb(0x1e5a82), rgb(0xb4d6f0));
    else if (hovered && fill.a == 0)
        fill = pick(rgb(0x263458), rgb(0xd6e2f4));
    if (fill.a != 0) dl->AddRectFilled(p0, p1, to_imgui(fill), look.radius);
    const Color stroke = hovered ? scale(ACCENT(), 0.6f) : look.stroke;
    if (stroke.a != 0)
        dl->AddRect(v2(p0.x + 0.5f, p0.y + 0.5f), v2(p1.x - 0.5f, p1.y - 0.5f), to_imgui(stroke), look.radius);
    // An empty text leaves the face free for the caller to draw on, as the theme button does with
    // its moon.
    if (!text.empty())
        ui::text_at(dl, v2((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f), ImVec2(0.5f, 0.5f), text, look.size, look.text,
                    look.family);
    return clicked;
}

// The current band differs in colours only. The sizes are measured with band_look(false), so a
// change of font size for the current band would make the measured widths wrong.
ButtonLook band_look(bool current) {
    ButtonLook l;
    l.fill = current ? ACCENT() : CARD2();
    l.stroke = current ? ACCENT() : BORDER();
    l.radius = 11.0f;
    l.text = current ? BG() : MUTED();
    l.size = 12.0f;
    return l;
}

ButtonLook mode_look(bool current) {
    ButtonLook l;
    l.fill = current ? GREEN() : Color{0, 0, 0, 0};
    l.radius = 8.0f;
    l.text = current ? BG() : MUTED();
    l.size = 13.0f;
    return l;
}

std::string band_text(std::size_t i) { return std::string(BANDS[i].name) + "m"; }

// The band buttons at their full size, and fitted: only as wide as their names with 4 points each side.
ImVec2 band_button_size(std::size_t i, float pad, bool fitted) {
    // For a name 24 wide, pad 10 gives 44, pad 4 gives the minimum of 36, and fitted drops the
    // minimum and gives 32.
    return text_box(band_text(i), band_look(false), fitted ? 4.0f : pad, v2(fitted ? 0.0f : 36.0f, BAND_H));
}
float band_gap(bool fitted) { return fitted ? 2.0f : 4.0f; }

// Adds up the same sizes and gaps that the loop in header draws with. If one changes without the
// other, the band row no longer fills the width reserved for it.
float band_row_width(float pad, bool fitted = false) {
    float w = band_gap(fitted) * static_cast<float>(BANDS.size() - 1);
    for (std::size_t i = 0; i < BANDS.size(); ++i) w += band_button_size(i, pad, fitted).x;
    return w;
}

ImVec2 mode_button_size(std::size_t i) { return text_box(MODES[i].name, mode_look(false), 10.0f, v2(48.0f, BAND_H)); }

float mode_selector_width() {
    // The 4 is the frame's inner margin of 2 at both sides; then come 2 points between neighbours
    // and 2 to spare.
    float w = 4.0f + 2.0f * static_cast<float>(MODES.size() - 1) + 2.0f;
    for (std::size_t i = 0; i < MODES.size(); ++i) w += mode_button_size(i).x;
    return w;
}

// Extra gaps of the header row.
struct Gaps {
    float before_divider = 26.0f;
    float after_divider = 18.0f;
    float before_clock = 20.0f;
    float before_station = 8.0f;
    float between_buttons = 6.0f;
    // Three button gaps: after the radio pill, after the settings button and after the manual
    // button. The defaults add up to 26 + 18 + 20 + 8 + 18 = 90.
    float total() const {
        return before_divider + after_divider + before_clock + before_station + 3.0f * between_buttons;
    }
};

ButtonLook station_look() { return {CARD2(), BORDER(), 10.0f, TEXT(), 15.0f, Family::Mono}; }
ButtonLook settings_look() { return {CARD2(), scale(ACCENT(), 0.5f), 10.0f, TEXT(), 13.0f, Family::Proportional}; }

}  // namespace

// Works in three passes. It first measures each part at full size and in its shorter forms, then
// header_fit decides which parts to shorten or drop for the width at hand, and last the parts are
// placed and drawn: logo, title and frequency block from the left, the rest from the right edge. A
// width measured in the first pass must match what the last one draws, or parts overlap.
void KybApp::header(ui::Row& row, double now) {
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    const std::string subtitle = title_line(instance::name());
    const std::string dial = fmt_mhz(dial_mhz());
    const std::string badge_text = band_badge(band, cat.has_value(), cat_status.rig_mode);
    const std::string station_full = station_text(my_call, my_grid);
    const std::string pill_text = radio_pill(cat.has_value(), cat_config, cat_status).text;
    const std::string pill_short = radio_pill(cat.has_value(), cat_config, cat_status, PILL_SHORT_CHARS).text;
    const std::string time = fmt_time(now, "%H:%M:%S");
    const auto [badge_line, badge_color] = clock_badge();
    const std::string line = clock_line(now, badge_line);

    // What the header needs at full size, and what each way of narrowing it saves.
    const Gaps wide{}, tight{10.0f, 10.0f, 8.0f, 4.0f, 2.0f};
    const float title_w = std::max(ui::text_size("KYB-WOM", 22.0f).x, ui::text_size(subtitle, 12.0f).x);
    const float mhz_w = ui::text_size("MHz", 14.0f).x + sp;
    // Mirrors the items placed in r1 below, including the 6 and 10 point spaces and the badge's 18
    // points of padding. An item added there has to be added here too.
    const float row1 = ui::text_size(dial, 28.0f, Family::Mono).x + sp + mhz_w + 6.0f +
                       ui::text_size(badge_text, 12.0f).x + 18.0f + sp + 10.0f + mode_selector_width();
    const float bands_wide = band_row_width(10.0f), bands_narrow = band_row_width(4.0f);
    // The block is as wide as the wider of its two rows, so narrowing the bands helps only as far
    // as the dial row allows. With a dial row of 500, bands going from 520 to 460 save 20 points,
    // not 60.
    const float freq_wide = std::max(row1, bands_wide);
    const float freq_narrow = std::max(row1, bands_narrow);
    const float freq_no_mhz = std::max(row1 - mhz_w, bands_narrow);
    const float freq_fitted = std::max(row1 - mhz_w, band_row_width(4.0f, true));
    const float clock_fitted =
        std::max(ui::text_size(time, 30.0f, Family::Mono).x, ui::text_size(line, 12.0f).x) + 2.0f;
    // Measured with the settings look because cat_pill uses the same font size and family; only
    // the colours differ, and they don't affect the width.
    const float pill_w = text_box(pill_text, settings_look(), 10.0f, v2(0, BUTTON_H)).x;
    const float station_w = text_box(station_full, station_look(), 10.0f, v2(0, BUTTON_H)).x;
    const float station_call_w = text_box(my_call, station_look(), 10.0f, v2(0, BUTTON_H)).x;
    const float right = CLOCK_W + sp + station_w + sp + pill_w + sp +
                        text_box("Impostazioni", settings_look(), 10.0f, v2(0, BUTTON_H)).x + sp + 34.0f + sp + 34.0f;
    const float left = 50.0f + sp + title_w + sp + 1.0f + sp + freq_wide + sp;
    // The values go in by position, so their order must match the struct that header_fit takes.
    // After the full width come the savings. Those of the frequency block build on each other:
    // dropping "MHz" counts from the narrowed bands, and fitting the bands counts from the row
    // without "MHz". The clock's saving is held at 0, since its text can be wider than CLOCK_W.
    const HeaderFit fit =
        header_fit(row.free_max().x - row.free_min().x,
                   {left + right + wide.total(), freq_wide - freq_narrow, title_w + sp, station_w - station_call_w,
                    wide.total() - tight.total() + ITEMS * (sp - TIGHT_SPACING), freq_narrow - freq_no_mhz,
                    std::max(0.0f, CLOCK_W - clock_fitted), std::max(0.0f, freq_no_mhz - freq_fitted),
                    pill_w - text_box(pill_short, settings_look(), 10.0f, v2(0, BUTTON_H)).x, util::char_count(my_call),
                    ui::text_size("W", 15.0f, Family::Mono).x});
    const Gaps gaps = fit.wide_gaps ? wide : tight;
    // Goes with the gaps: the saving passed to header_fit counts both, so both have to switch
    // together.
    const float isp = fit.wide_gaps ? sp : TIGHT_SPACING;
    ui::Row lrow(row.free_min(), row.free_max(), ui::Row::Dir::LeftToRight, isp);

    // Logo.
    const ImVec2 logo = lrow.place(v2(50.0f, 50.0f));
    // The click area is there even without a texture; a texture id of 0 only leaves out the
    // picture.
    if (ImGui::InvisibleButton("##logo", v2(50.0f, 50.0f))) show_about = !show_about;
    ui::hover_text("Informazioni su KYB-WOM");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const shell::Texture& logo_tex = logo_texture();
    if (logo_tex.id != 0) dl->AddImage(logo_tex.imgui_id(), logo, v2(logo.x + 50.0f, logo.y + 50.0f));

    // Title block.
    if (fit.title) {
        const ImVec2 t22 = ui::text_size("KYB-WOM", 22.0f);
        const ImVec2 t12 = ui::text_size(subtitle, 12.0f);
        const ImVec2 at = lrow.place(v2(title_w, 6.0f + t22.y + ImGui::GetStyle().ItemSpacing.y + t12.y));
        ui::text_at(dl, v2(at.x, at.y + 6.0f), ImVec2(0, 0), "KYB-WOM", 22.0f, TEXT());
        ui::text_at(dl, v2(at.x, at.y + 6.0f + t22.y + ImGui::GetStyle().ItemSpacing.y), ImVec2(0, 0), subtitle, 12.0f,
                    MUTED());
    }
    lrow.space(gaps.before_divider);
    const ImVec2 div = lrow.place(v2(1.0f, 52.0f));
    dl->AddRectFilled(div, v2(div.x + 1.0f, div.y + 52.0f), to_imgui(BORDER()));
    lrow.space(gaps.after_divider);

    // Frequency block: the dial, band badge and mode selector over the band buttons.
    const float freq_w = fit.bands_fitted           ? freq_fitted
                         : !fit.mhz                 ? freq_no_mhz
                         : fit.band_padding < 10.0f ? freq_narrow
                                                    : freq_wide;
    const float r1h = ui::text_size(dial, 28.0f, Family::Mono).y;
    const ImVec2 fb = lrow.place(v2(freq_w, 2.0f + r1h + ImGui::GetStyle().ItemSpacing.y + BAND_H));
    // Uses the normal spacing sp even in a narrowed header, because row1 was measured with it.
    ui::Row r1(v2(fb.x, fb.y + 2.0f), v2(fb.x + freq_w, fb.y + 2.0f + r1h), ui::Row::Dir::LeftToRight, sp);
    r1.label(dial, 28.0f, ACCENT(), Family::Mono);
    if (fit.mhz) r1.label("MHz", 14.0f, MUTED());
    r1.space(6.0f);
    const ImVec2 badge_size(ui::text_size(badge_text, 12.0f).x + 18.0f, ui::text_size(badge_text, 12.0f).y + 6.0f);
    r1.place(badge_size);
    ui::badge(badge_text, VIOLET());
    r1.space(10.0f);
    const ImVec2 sel = r1.place(v2(mode_selector_width(), BAND_H + 6.0f));
    ui::FrameStyle frame;
    frame.fill = INPUT();
    frame.stroke = BORDER();
    frame.stroke_width = 1.0f;
    frame.radius = 10.0f;
    frame.inner = ui::Margin::all(2.0f);
    ImGui::SetCursorScreenPos(sel);
    ui::begin_frame(frame);
    // The click is only noted inside the loop and applied after end_frame, so all the buttons of
    // this frame are drawn for the same current mode.
    std::optional<std::uint8_t> mode_clicked;
    ImVec2 at = ImGui::GetCursorScreenPos();
    for (std::size_t i = 0; i < MODES.size(); ++i) {
        const ImVec2 s = mode_button_size(i);
        ImGui::SetCursorScreenPos(at);
        // The buttons share the name "##mode"; the pushed index is what tells them apart for
        // ImGui.
        ImGui::PushID(static_cast<int>(i));
        if (look_button("##mode", MODES[i].name, s, mode_look(i == mode))) mode_clicked = static_cast<std::uint8_t>(i);
        ImGui::PopID();
        at.x += s.x + 2.0f;
    }
    ui::end_frame();
    // The band is passed on unchanged. cat_tune_band is given only the time, so the new mode has
    // to be set before it is called.
    if (mode_clicked) {
        change_band_or_mode(band, *mode_clicked);
        cat_tune_band(now);
    }

    // Noted and applied after the loop like the mode, here with the mode passed on unchanged.
    std::optional<std::uint64_t> band_clicked;
    ImVec2 bat(fb.x, fb.y + 2.0f + r1h + ImGui::GetStyle().ItemSpacing.y);
    for (std::size_t i = 0; i < BANDS.size(); ++i) {
        const ImVec2 s = band_button_size(i, fit.band_padding, fit.bands_fitted);
        ImGui::SetCursorScreenPos(bat);
        ImGui::PushID(static_cast<int>(i));
        if (look_button("##band", band_text(i), s, band_look(i == band))) band_clicked = i;
        ImGui::PopID();
        bat.x += s.x + band_gap(fit.bands_fitted);
    }
    if (band_clicked) {
        change_band_or_mode(*band_clicked, mode);
        cat_tune_band(now);
    }

    // Right-hand group, placed from the right edge.
    ui::Row rr(lrow.free_min(), lrow.free_max(), ui::Row::Dir::RightToLeft, isp);
    const float clock_w = fit.clock_fitted ? clock_fitted : CLOCK_W;
    const ImVec2 clock = rr.place(v2(clock_w, 60.0f));
    const ImVec2 t30 = ui::text_size(time, 30.0f, Family::Mono);
    const ImVec2 lsz = ui::text_size(line, 12.0f);
    // Right-aligned with the time above it. A line wider than the slot starts to the left of it:
    // 190 points in a slot of 170 start 20 further left. The clip therefore takes the smaller x of
    // the two.
    const ImVec2 line_at(clock.x + clock_w - lsz.x, clock.y + 2.0f + t30.y + ImGui::GetStyle().ItemSpacing.y * 0.5f);
    // The clock under a clip of its own: its second then redraws the clock alone, not the header's text.
    ImGui::PushClipRect(v2(std::min(clock.x, line_at.x), clock.y),
                        v2(clock.x + clock_w, std::max(clock.y + 60.0f, line_at.y + lsz.y)), true);
    ui::text_at(dl, v2(clock.x + clock_w, clock.y + 2.0f), ImVec2(1.0f, 0.0f), time, 30.0f, TEXT(), Family::Mono);
    ImGui::SetCursorScreenPos(line_at);
    if (ImGui::InvisibleButton("##clock", lsz)) show_clock = !show_clock;
    ui::hover_text("Orario: controllo con l'ora di Internet, sincronizzazione, spostamento per stazioni DX");
    ui::text_at(dl, line_at, ImVec2(0, 0), line, 12.0f, badge_color);
    // Popped before the station button is drawn, which lies outside the clock's clip.
    ImGui::PopClipRect();
    rr.space(gaps.before_clock);

    // Three forms: call with locator, the call cut to call_chars, or the whole call when
    // call_chars is 0. A 0 here means no limit, not an empty text.
    const std::string station = fit.station_grid     ? station_full
                                : fit.call_chars > 0 ? short_text(my_call, fit.call_chars)
                                                     : my_call;
    const ButtonLook sl = station_look();
    // The size is worked out from the text chosen above, and the same expression serves for the
    // place and the button, so the click area matches the space reserved.
    rr.place(text_box(station, sl, 10.0f, v2(0, BUTTON_H)));
    if (look_button("##station", station, text_box(station, sl, 10.0f, v2(0, BUTTON_H)), sl)) {
        show_settings = true;
        settings_tab = 0;
    }
    ui::hover_text("La mia stazione: clic per cambiare nominativo e locatore");
    rr.space(gaps.before_station);

    cat_pill(rr, fit.pill_chars);
    rr.space(gaps.between_buttons);

    const ButtonLook set = settings_look();
    const ImVec2 set_size = text_box("Impostazioni", set, 10.0f, v2(0, BUTTON_H));
    rr.place(set_size);
    if (look_button("##settings", "Impostazioni", set_size, set)) {
        // A second click closes the window. Opening passes the current settings_tab, whereas the
        // station button and the radio pill set a tab of their own.
        if (show_settings)
            show_settings = false;
        else
            open_settings(settings_tab);
    }
    ui::hover_text("Stazione, schede audio, radio (CAT), rete UDP e Cloudlog");
    rr.space(gaps.between_buttons);

    // With a radius of 17, half the side, the square button becomes a circle; the theme button
    // does the same.
    rr.place(v2(34.0f, 34.0f));
    if (look_button("##manual", "?", v2(34.0f, 34.0f), {CARD2(), scale(ACCENT(), 0.5f), 17.0f, ACCENT(), 15.0f}))
        open_manual();
    ui::hover_text("Manuale d'uso (italiano / English)");
    rr.space(gaps.between_buttons);

    const ImVec2 th = rr.place(v2(34.0f, 34.0f));
    // Read once, so that the button's text, the moon and the hover text agree in this frame even
    // if the click changes the theme in between.
    const bool light = LIGHT;
    if (look_button("##theme", light ? "" : "☀", v2(34.0f, 34.0f), {CARD2(), BORDER(), 17.0f, AMBER(), 15.0f}))
        theme = !theme;
    // Drawn after the button so that it lies on top of the button's fill; CARD2 is that same fill
    // colour.
    if (light) ui::draw_moon(dl, v2(th.x + 17.0f, th.y + 17.0f), 7.0f, AMBER(), CARD2());
    ui::hover_text(light ? "Passa all'aspetto scuro" : "Passa all'aspetto chiaro");
    // Both groups were placed through rows of their own, so the caller's row is finished only once
    // they are complete.
    row.finish();
}

// The label is cut to label_chars before it is measured, so the pill shrinks with its text. The
// header passes the limit that header_fit chose. The outline takes the colour of the radio's
// state, dimmed to 0.7, until the pointer is over the pill and look_button switches to the accent
// colour.
void KybApp::cat_pill(ui::Row& row, std::size_t label_chars) {
    const Shown pill = radio_pill(cat.has_value(), cat_config, cat_status, label_chars);
    const ButtonLook look{CARD2(), scale(pill.color, 0.7f), 10.0f, TEXT(), 13.0f, Family::Proportional};
    const ImVec2 size = text_box(pill.text, look, 10.0f, v2(0, BUTTON_H));
    row.place(size);
    // Opens the settings on tab 2. Unlike the settings button it doesn't toggle: a click while the
    // window is open only changes the tab.
    if (look_button("##radio", pill.text, size, look)) {
        show_settings = true;
        settings_tab = 2;
    }
    ui::hover_text(
        "Controllo della radio (CAT): Hamlib, Ham Radio Deluxe, DX Lab, FLRig, OmniRig. Clic per impostarlo");
}

}  // namespace kyb_wom::app
