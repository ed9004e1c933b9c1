#pragma once
// The toast's lifetime and size rules: shown for 5 s after posting, fading out over the last 0.6 s.

namespace kyb_wom::app {

inline constexpr double TOAST_LIFE = 5.0;
inline constexpr double TOAST_FADE = 0.6;
inline constexpr float TOAST_TEXT_SIZE = 14.0f;

// The toast has lived out its time (it is dropped without being drawn).
bool toast_expired(double age);
// Opacity 0..1 of a toast of that age (full for a negative age).
float toast_opacity(double age);
// Wrap width of the text: the text's own width rounded up, at most 70 % of the screen clamped to
// 320..1100 points; the text width alone when the screen width is unknown.
float toast_width(float text_width, float screen_width);

}  // namespace kyb_wom::app
