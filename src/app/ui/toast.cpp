/*
 * Holds at most one notification and draws it over everything else near the bottom of the screen.
 * Posting stores the text with its time; each later draw derives age, opacity and wrap width from
 * that, and drops the toast once expired. Nothing is queued.
 */
#include "app/ui/toast.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/clock.hpp"
#include "app/ui/fonts.hpp"
#include "app/kyb_app.hpp"

namespace kyb_wom::app {

bool toast_expired(double age) { return age > TOAST_LIFE; }

// Full until age 4.4, then linear: age 4.7 gives 0.3 / 0.6 = 0.5. Past 5 s it would go negative,
// so expiry is tested first.
float toast_opacity(double age) { return static_cast<float>(std::min((TOAST_LIFE - age) / TOAST_FADE, 1.0)); }

float toast_width(float text_width, float screen_width) {
    const float own = std::ceil(text_width);
    if (!(screen_width > 0.0f) || !std::isfinite(screen_width)) return own;
    // A 1000-point screen allows 700, a 300-point one still 320.
    return std::min(own, std::clamp(0.7f * screen_width, 320.0f, 1100.0f));
}

// A new toast replaces the one on show and starts its own 5 s.
void KybApp::toast(std::string text, Color color) { current_toast = Toast{std::move(text), now_utc(), color}; }

// `now` must come from the same clock as now_utc(), which stamped the toast.
void KybApp::toast_area(double now) {
    if (!current_toast) return;
    const double age = now - current_toast->time;
    if (toast_expired(age)) {
        current_toast.reset();
        return;
    }
    const float a = toast_opacity(age);
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    ImFont* f = font(Family::Proportional, TOAST_TEXT_SIZE);
    if (f == nullptr) f = ImGui::GetFont();
    const std::string& text = current_toast->text;
    const char* b = text.data();
    const char* e = b + text.size();
    // A wrap width of 0 means no wrapping, so this measures the text's natural width.
    const float one_line = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, b, e).x;
    const float wrap = toast_width(one_line, screen.x);
    const ImVec2 body = f->CalcTextSizeA(f->FontSize, FLT_MAX, wrap, b, e);

    constexpr float MARGIN_X = 20.0f, MARGIN_Y = 9.0f, LIFT = 46.0f;
    const ImVec2 box(std::ceil(body.x) + 2.0f * MARGIN_X, body.y + 2.0f * MARGIN_Y);
    // Centred horizontally, with the lower edge 46 points above the screen's bottom.
    const ImVec2 min((screen.x - box.x) * 0.5f, screen.y - LIFT - box.y);
    const ImVec2 max(min.x + box.x, min.y + box.y);
    // Above the panels and the cards.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(min, max, to_imgui(scale(pick(rgb(0x121a30), rgb(0xffffff)), a)), 20.0f);
    dl->AddRect(min, max, to_imgui(scale(current_toast->color, a)), 20.0f, 0, 1.0f);
    // Uses the same font size and wrap width as the measurement, so the lines break as the box was
    // sized for.
    dl->AddText(f, f->FontSize, ImVec2(min.x + MARGIN_X, min.y + MARGIN_Y), to_imgui(scale(TEXT(), a)), b, e, wrap);
}

}  // namespace kyb_wom::app
