// The waterfall card: its toolbar (palette, contrast, brightness, receive source) and the view with the
// spectrum line, the ruler, the picture, period lines, own transmissions, call-sign labels, the RX and TX
// markers and the hover read-out; clicks set the audio frequencies.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/bands.hpp"
#include "app/cards/waterfall_logic.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_hover.hpp"

namespace kyb_wom::app {

namespace {

// All lengths here are in ImGui units; TOOLTIP_DELAY is in seconds, to be compared with ImGui's
// hover timer.
constexpr float TOOLBAR_HEIGHT = 26.0f;
constexpr float CAPTION = 12.5f;
constexpr float PALETTE_WIDTH = 96.0f;
constexpr float SOURCE_WIDTH = 220.0f;
constexpr float MIN_VIEW = 200.0f;
constexpr float TOOLTIP_DELAY = 0.5f;

ImVec2 v2(float x, float y) { return ImVec2(x, y); }
// An unmultiplied colour as ImGui takes it, and as a palette colour (premultiplied).
ImU32 straight(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }
// Each channel is multiplied by a/255, and the 127 makes the integer division round to nearest
// instead of down: 220 at alpha 120 gives (26400 + 127) / 255 = 104. The arguments must lie in
// 0..255, since the cast to a byte would wrap anything larger.
Color unmultiplied(int r, int g, int b, int a) {
    auto mul = [a](int c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return Color{mul(r), mul(g), mul(b), static_cast<std::uint8_t>(a)};
}

// Width left inside the card frame at the cursor (the frame's right margin is not part of the content).
float content_width() {
    const ui::FrameStyle card = ui::card_frame();
    // The floor of 1 matters to waterfall_view, which uses this width for an InvisibleButton;
    // ImGui asserts on a zero size.
    return std::max(1.0f, ImGui::GetContentRegionAvail().x - card.inner.right - card.stroke_width);
}

float caption_width(std::string_view text) { return ui::text_size(text, CAPTION).x; }

void caption(ui::Row& row, std::string_view text) { row.label(text, CAPTION, MUTED()); }

// A slider without a value field; true when it moved.
bool plain_slider(ui::Row& row, const char* id, float width, float& value, float lo, float hi) {
    row.place(ImVec2(width, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(width);
    // Ctrl+click turns an ImGui slider into a text input; AlwaysClamp holds typed values to lo..hi
    // as well as dragged ones.
    return ImGui::SliderFloat(id, &value, lo, hi, "", ImGuiSliderFlags_AlwaysClamp);
}

void spectrum(ImDrawList* dl, const dsp::Waterfall& wf, ImVec2 p0, float w) {
    const float y0 = p0.y, x0 = p0.x, bottom = y0 + SPECTRUM_HEIGHT;
    dl->AddRectFilled(p0, v2(x0 + w, bottom), to_imgui(rgb(0x080c1a)), 8.0f, ImDrawFlags_RoundCornersTop);
    for (float g : {18.0f, 36.0f, 54.0f}) dl->AddLine(v2(x0, y0 + g), v2(x0 + w, y0 + g), to_imgui(rgb(0x161e34)));
    // One bin's share of the width plus 0.6, so neighbouring bars overlap a little and leave no
    // gaps between them.
    const float bar = w / static_cast<float>(dsp::BINS) + 0.6f;
    const ImU32 faint = to_imgui(scale(ACCENT(), 0.1f));
    std::array<ImVec2, dsp::BINS> line;
    for (std::size_t i = 0; i < dsp::BINS; ++i) {
        // The half step puts each point in the middle of its bin: bin 0 sits half a bin width
        // right of x0, not on the edge.
        const float x = x0 + (static_cast<float>(i) + 0.5f) / static_cast<float>(dsp::BINS) * w;
        const float y = spectrum_y(wf.avg[i], y0);
        dl->AddLine(v2(x, y), v2(x, bottom), faint, bar);
        line[i] = v2(x, y);
    }
    // Drawn after the loop so that the bright curve lies over all the faint bars, not under those
    // of later bins.
    dl->AddPolyline(line.data(), static_cast<int>(line.size()), to_imgui(ACCENT()), ImDrawFlags_None, 1.4f);
}

void ruler(ImDrawList* dl, ImVec2 p0, float w) {
    const float top = p0.y + SPECTRUM_HEIGHT, bottom = top + RULER_HEIGHT;
    dl->AddRectFilled(v2(p0.x, top), v2(p0.x + w, bottom), to_imgui(rgb(0x10162a)));
    for (const Tick& t : ruler_ticks()) {
        const float x = x_of_freq(t.freq, p0.x, w);
        // Ticks grow upwards from the ruler's lower edge, 8 units for a major one and 4 for the
        // others, which leaves the top of the strip to the numbers.
        dl->AddLine(v2(x, bottom - (t.major ? 8.0f : 4.0f)), v2(x, bottom), to_imgui(t.major ? MUTED() : BORDER()));
        if (t.numbered)
            ui::text_at(dl, v2(x, top + 1.0f), ImVec2(0.5f, 0.0f), std::to_string(static_cast<int>(t.freq)), 11.0f,
                        MUTED(), Family::Mono);
    }
}

// A text in a rounded box whose bottom-left corner sits at (x, y).
void boxed_text(ImDrawList* dl, float x, float y, std::string_view text, float size, Color color, ImU32 fill,
                float pad_x, float pad_text) {
    // The box is the text height plus 2 and ends 1 above y, so it doesn't touch a line drawn at y.
    // For equal margins left and right, pad_x has to be twice pad_text, as in the 10 and 5 used
    // for own transmissions.
    const ImVec2 t = ui::text_size(text, size, Family::Mono);
    dl->AddRectFilled(v2(x, y - t.y - 3.0f), v2(x + t.x + pad_x, y - 1.0f), fill, 4.0f);
    ui::text_at(dl, v2(x + pad_text, y - t.y - 2.0f), ImVec2(0.0f, 0.0f), text, size, color, Family::Mono);
}

}  // namespace

void KybApp::waterfall_card(float height) {
    // Taken before any widget moves the cursor; toolbar, title and view are all positioned from
    // this one point.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = content_width();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    const std::string_view title = "Spettro e waterfall";
    const float title_w = 10.0f + spacing + ui::text_size(title, 15.0f).x;
    const float palette_cap = caption_width("Colori") + spacing + 8.0f;
    const float source_cap = caption_width("Scheda audio RX") + spacing;
    // The first sum is what the toolbar takes without its two sliders; the other three are the
    // parts that can be left out: source caption, palette caption and title. The sum mirrors the
    // items placed below, so adding an item or changing a gap there means changing it here too, or
    // the slider width and the choice of captions no longer match the row.
    const ToolbarWidths widths{title_w + spacing + PALETTE_WIDTH + spacing + palette_cap + caption_width("Contrasto") +
                                   2.0f * spacing + 8.0f + caption_width("Luminosità") + 2.0f * spacing + 8.0f +
                                   SOURCE_WIDTH + spacing + source_cap,
                               source_cap, palette_cap, title_w - 10.0f};
    const ToolbarFit fit = toolbar_fit(width, widths);

    // The row fills from the right edge, so the code runs opposite to what is seen: each control
    // is placed first and its caption after it, which puts the caption on the control's left.
    ui::Row bar(top, v2(top.x + width, top.y + TOOLBAR_HEIGHT), ui::Row::Dir::RightToLeft, spacing);
    bar.place(ImVec2(PALETTE_WIDTH, ImGui::GetFrameHeight()));
    // A palette number of 4 or more is shown under the label of palette 0. The stored number
    // itself stays as it is until an entry is chosen.
    const std::string face(dsp::Palette(static_cast<dsp::Palette::Value>(palette < 4 ? palette : 0)).label());
    if (ui::choice_begin("##palette", PALETTE_WIDTH, face)) {
        for (const dsp::Palette p : dsp::PALETTES) {
            // Choosing the entry that is already active changes nothing, so the picture isn't
            // marked dirty for it. The number and its colour table are set together and must stay
            // a pair.
            if (ui::choice_item(std::string(p.label()), p.index() == palette) && p.index() != palette) {
                palette = p.index();
                palette_lut = p.lut();
                waterfall_dirty = true;
            }
        }
        // Belongs inside the if: the list is ended only when choice_begin reported it open.
        ui::choice_end();
    }
    if (fit.palette_caption) {
        caption(bar, "Colori");
        bar.space(8.0f);
    }
    if (plain_slider(bar, "##contrast", fit.slider, wf_contrast, 0.5f, 2.5f)) waterfall_dirty = true;
    caption(bar, "Contrasto");
    bar.space(8.0f);
    if (plain_slider(bar, "##brightness", fit.slider, wf_brightness, -12.0f, 14.0f)) waterfall_dirty = true;
    caption(bar, "Luminosità");
    bar.space(8.0f);
    bar.place(ImVec2(SOURCE_WIDTH, ImGui::GetFrameHeight()));
    rx_source_combo(SOURCE_WIDTH);
    if (fit.source_caption) caption(bar, "Scheda audio RX");

    // The toolbar items have moved the cursor, so it goes back to the left edge. An 18 high title
    // in the 26 high bar starts (26 - 18) / 2 = 4 below the top.
    ImGui::SetCursorScreenPos(v2(top.x, top.y + (TOOLBAR_HEIGHT - 18.0f) * 0.5f));
    ui::card_title(ACCENT(), fit.title ? title : std::string_view(""), "");

    const float view_top = top.y + TOOLBAR_HEIGHT + 4.0f;
    ImGui::SetCursorScreenPos(v2(top.x, view_top));
    // Toolbar, gap and the 26 kept free below take 56 in all: a card of 400 leaves 344 for the
    // view. Below a height of 256 the view stays at MIN_VIEW and reaches further down than the
    // card's height allows.
    waterfall_view(std::max(MIN_VIEW, top.y + height - 26.0f - view_top));
}

// One invisible button covers the whole view and supplies its rectangle and mouse state;
// everything else is painted over it in the window's draw list. Later drawing covers earlier, so
// the order is spectrum, ruler, picture, time-bound labels, markers, hover read-out and frame.
void KybApp::waterfall_view(float height) {
    const float w = content_width();
    ImGui::InvisibleButton("##waterfall", v2(w, height),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    // The IsItem and GetItemRect calls refer to the last submitted item, so they have to come
    // before any other widget.
    const bool hovered = ImGui::IsItemHovered();
    const bool primary = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool secondary = ImGui::IsItemClicked(ImGuiMouseButton_Right);
    const ImVec2 p0 = ImGui::GetItemRectMin();
    const ImVec2 p1 = ImGui::GetItemRectMax();
    const float x0 = p0.x, x1 = p1.x, y0 = p0.y, y1 = p1.y;
    const float T = y0 + PICTURE_TOP;
    const float H = std::max(0.0f, y1 - T);
    const float k = row_pixels(H);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Keeps marker bands, labels and boxes that reach past the edges inside the view. The matching
    // PopClipRect below must be reached on every path, so don't return early in between.
    dl->PushClipRect(p0, p1, true);

    spectrum(dl, waterfall, p0, w);
    ruler(dl, p0, w);
    if (waterfall_texture && waterfall_texture->id != 0) {
        // The share of the texture's rows to show: one row per unit of height up to MAX_ROWS, at
        // which point the share is 1 and a taller view stretches the picture.
        const float shown = std::clamp(H, 1.0f, static_cast<float>(dsp::MAX_ROWS)) / static_cast<float>(dsp::MAX_ROWS);
        // The picture is a ring whose newest row is at the head; the texture repeats past its bottom row.
        const float head = static_cast<float>(waterfall_head(waterfall)) / static_cast<float>(dsp::MAX_ROWS);
        // The lower coordinate may pass 1: with head 0.75 and shown 0.5 it runs from 0.75 to 1.25,
        // so the last quarter of the texture is followed by its first.
        shell::add_opaque_image(dl, *waterfall_texture, v2(x0, T), p1, v2(0.0f, head), v2(1.0f, head + shown));
    }

    // Period lines, transmissions and call-sign labels are placed by time against the received
    // rows, so without rows there is nothing to place them on.
    if (!waterfall.rows.empty()) {
        for (const PeriodLine& l : period_lines(waterfall, period_len(), T, y1, k)) {
            dl->AddLine(v2(x0, l.y), v2(x1, l.y), straight(255, 255, 255, 28));
            ui::text_at(dl, v2(x1 - 4.0f, l.y + 1.0f), ImVec2(1.0f, 0.0f), fmt_time(l.time, "%H:%M:%S"), 10.5f,
                        unmultiplied(220, 230, 255, 120), Family::Mono);
        }
        for (const auto& [start, text] : tx_history) {
            const auto y = tx_label_y(waterfall, start, T, y1, k);
            // No position means this transmission gets no label; the later ones are still tried.
            if (!y) continue;
            boxed_text(dl, x0 + 6.0f, *y, text, 10.5f, rgb(0xffbecd), straight(70, 16, 32, 210), 10.0f, 5.0f);
        }

        std::vector<LabelIn> in;
        in.reserve(tags.size());
        // Every tag gets an entry, even one with no text, which goes in with width 0 and no
        // position. Skipping it would shift the indices, and o.index below would then pick the
        // wrong tag.
        for (const Tag& t : tags)
            in.push_back({t.until, t.freq, t.text.empty() ? 0.0f : ui::text_size(t.text, 11.0f, Family::Mono).x,
                          t.text.empty() ? std::nullopt : y_of_time(waterfall, t.until, T, k)});
        for (const LabelOut& o : place_labels(in, x0, w, T, y1)) {
            const Tag& t = tags[o.index];
            // Size and family must equal those measured for place_labels above, or the boxes would
            // differ from the widths it worked with.
            const ImVec2 ts = ui::text_size(t.text, 11.0f, Family::Mono);
            const ImVec2 a(o.x, o.y - ts.y - 3.0f), b(o.x + ts.x + 8.0f, o.y - 1.0f);
            dl->AddRectFilled(a, b, straight(6, 10, 22, 190), 4.0f);
            dl->AddRectFilled(v2(a.x, b.y - 1.5f), b, to_imgui(scale(t.color, 0.8f)));
            ui::text_at(dl, v2(o.x + 4.0f, o.y - ts.y - 2.0f), ImVec2(0.0f, 0.0f), t.text, 11.0f, t.color,
                        Family::Mono);
        }
    }

    const bool transmitting = tune || (tx_slot && *tx_slot == slot);
    // The signal reaches from the marker's frequency up to that frequency plus this width, so
    // rx_freq and tx_freq are the lower edge, not the centre.
    const float b = signal_width(mode);
    for (const Marker& m : markers(rx_freq, tx_freq, transmitting)) {
        const float xa = x_of_freq(m.freq, x0, w), xb = x_of_freq(m.freq + b, x0, w);
        dl->AddRectFilled(v2(xa, y0), v2(xb, y1), to_imgui(scale(m.color, m.band)));
        const ImU32 edge = to_imgui(scale(m.color, 0.7f));
        dl->AddLine(v2(xa, y0), v2(xa, y1), edge);
        dl->AddLine(v2(xb, y0), v2(xb, y1), edge);
        const ImVec2 box(box_beside(xb, xa, MARKER_BOX_WIDTH, 3.0f, x0, x1), y0 + m.box_top);
        dl->AddRectFilled(box, v2(box.x + MARKER_BOX_WIDTH, box.y + 16.0f), to_imgui(m.color), 4.0f);
        ui::text_at(dl, v2(box.x + MARKER_BOX_WIDTH * 0.5f, box.y + 8.0f), ImVec2(0.5f, 0.5f), m.label, 11.0f, BG(),
                    Family::Mono);
    }

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // ImGui reports an invalid position when there is no mouse; the click handling below repeats
    // this test before it uses the same copy.
    if (hovered && ImGui::IsMousePosValid(&mouse)) {
        dl->AddLine(v2(mouse.x, y0), v2(mouse.x, y1), straight(255, 255, 255, 90));
        // Above the pointer, pushed down where that would leave the view's top.
        const float top = std::max(y0 + 2.0f, mouse.y - 22.0f);
        const ImVec2 a(box_beside(mouse.x, mouse.x, HOVER_BOX_WIDTH, 6.0f, x0, x1), top);
        const ImVec2 c(a.x + HOVER_BOX_WIDTH, top + 18.0f);
        dl->AddRectFilled(a, c, straight(10, 14, 28, 220), 4.0f);
        ui::text_at(dl, v2((a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f), ImVec2(0.5f, 0.5f),
                    std::to_string(hover_hz(mouse.x, x0, w)) + " Hz", 12.0f, Color{255, 255, 255, 255}, Family::Mono);
    }
    // Drawn after the picture and the marker bands, which would otherwise cover the frame.
    dl->AddRect(v2(x0 + 0.5f, y0 + 0.5f), v2(x1 - 0.5f, y1 - 0.5f), to_imgui(BORDER()), 8.0f);
    dl->PopClipRect();

    // HoveredIdTimer is ImGui's internal count of how long the present item has been hovered, the
    // reason for including imgui_internal.h.
    if (hovered && GImGui->HoveredIdTimer >= TOOLTIP_DELAY) {
        ui::tooltip("Clic: frequenza RX  ·  Maiusc+clic o clic destro: frequenza TX  ·  Ctrl+clic: entrambe");
    }

    const ImGuiIO& io = ImGui::GetIO();
    // IsItemClicked holds only in the frame of the press, so a frequency is set once per click and
    // doesn't follow a drag.
    if ((primary || secondary) && ImGui::IsMousePosValid(&mouse)) {
        const float f = clicked_freq(mouse.x, x0, w, mode);
        const bool ctrl = io.KeyCtrl || (io.ConfigMacOSXBehaviors && io.KeySuper);
        // If both buttons go down in one frame, the left one decides. The markers were already
        // drawn from the old values, so a change shows in the next frame.
        const AudioFreqs next = apply_click({rx_freq, tx_freq}, f, primary ? WfButton::Primary : WfButton::Secondary,
                                            io.KeyShift, ctrl, tx_hold);
        rx_freq = next.rx;
        tx_freq = next.tx;
    }
}

}  // namespace kyb_wom::app
