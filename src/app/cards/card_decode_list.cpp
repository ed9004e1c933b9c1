// The decode list shared by the band-activity and receive-frequency cards: the title strip, the rows in
// view, following the newest row, double click, context menu and tooltip.

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/bands.hpp"
#include "app/cards/decode_rows_logic.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_hover.hpp"
#include "contest/contest.hpp"
#include "util/messages.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Draws one scrolling list of decodes and carries its scroll position and last press from frame to
// frame. Each frame looks up the list's ListScroll entry, decides before BeginChild whether to
// send the window to its end, submits only the rows in view and stores a fresh entry after the
// child is closed. Helpers such as row_style, country_fit and status_pill decide what a row shows,
// while the code here measures text and paints. An accepted double click leaves its decode in
// pending_click.
constexpr float STRIP_HEIGHT = 20.0f;
constexpr float COLUMN_TEXT = 13.0f;
const ImVec2 FOLLOW_SIZE(176.0f, 26.0f);
constexpr ImGuiWindowFlags LIST_FLAGS = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav;

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// The offsets in c count from the strip's left edge, and the rows use the same ones, so headings
// and values line up. UTC and Messaggio start at their offset, while the numeric headings end at
// theirs. The Dummy reserves the height, because painting through the draw list does not move the
// cursor.
void title_strip(float width, bool show_country, const DecodeColumns& c) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, STRIP_HEIGHT));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p0, at(p0.x + width, p0.y + STRIP_HEIGHT), to_imgui(CARD2()), 6.0f);
    const float m = p0.y + STRIP_HEIGHT * 0.5f;
    const Color col = MUTED();
    const float s = TextSize::SMALL;
    ui::text_at(dl, at(p0.x + c.time, m), ImVec2(0.0f, 0.5f), "UTC", s, col);
    ui::text_at(dl, at(p0.x + c.db, m), ImVec2(1.0f, 0.5f), "dB", s, col);
    ui::text_at(dl, at(p0.x + c.dt, m), ImVec2(1.0f, 0.5f), "DT", s, col);
    if (c.show_hz) ui::text_at(dl, at(p0.x + c.hz, m), ImVec2(1.0f, 0.5f), "Hz", s, col);
    ui::text_at(dl, at(p0.x + c.message, m), ImVec2(0.0f, 0.5f), "Messaggio", s, col);
    const float country_x = p0.x + width - 10.0f;
    const std::string_view heading = "Paese  ·  distanza";
    // The heading is left out when it would begin inside the MESSAGE_ROOM kept for the message
    // column.
    if (show_country && country_x - ui::text_size(heading, s).x >= p0.x + c.message + MESSAGE_ROOM)
        ui::text_at(dl, at(country_x, m), ImVec2(1.0f, 0.5f), heading, s, col);
}

void separator_row(ImDrawList* dl, ImVec2 p0, ImVec2 p1, const std::string& text) {
    const float m = (p0.y + p1.y) * 0.5f;
    const ImVec2 sz = ui::text_size(text, 11.0f, Family::Mono);
    const float cx = (p0.x + p1.x) * 0.5f;
    ui::text_at(dl, at(cx, m), ImVec2(0.5f, 0.5f), text, 11.0f, MUTED(), Family::Mono);
    const ImU32 line = to_imgui(BORDER());
    // The two lines stop 8 px short of the text on either side and 6 px inside the row's ends.
    dl->AddLine(at(p0.x + 6.0f, m), at(cx - sz.x * 0.5f - 8.0f, m), line);
    dl->AddLine(at(cx + sz.x * 0.5f + 8.0f, m), at(p1.x - 6.0f, m), line);
}

// The message, cut off where the country column begins.
void message_text(ImDrawList* dl, ImVec2 pos, float right, const std::string& text, Color color) {
    ImFont* f = font(Family::Mono, COLUMN_TEXT);
    if (f == nullptr) f = ImGui::GetFont();
    const ImVec2 sz = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    const ImVec2 top(pos.x, pos.y - sz.y * 0.5f);
    const ImVec4 clip(pos.x, top.y, right, top.y + sz.y);
    // pos.y is the middle of the text, hence the half height taken off above. The zero wrap width
    // keeps the message on one line, and the clip rectangle cuts it at right. FLT_MAX as right
    // means that nothing stands beside the message, so no clip is passed.
    dl->AddText(f, f->FontSize, top, to_imgui(color), text.data(), text.data() + text.size(), 0.0f,
                right < FLT_MAX ? &clip : nullptr);
}

// Draws the pill left of `left_of`; returns its left edge.
float pill(ImDrawList* dl, const Pill& p, float left_of, float m) {
    const ImVec2 sz = ui::text_size(p.text, 10.5f);
    // The 16 px are a 6 px gap on the right plus 5 px of padding on both sides of the text. With
    // left_of at 300 and a text 20 px wide, the box runs from 264 to 294 and the text from 269 to
    // 289.
    const ImVec2 a(left_of - sz.x - 16.0f, m - sz.y * 0.5f - 1.0f);
    const ImVec2 b(left_of - 6.0f, m + sz.y * 0.5f + 1.0f);
    dl->AddRectFilled(a, b, to_imgui(scale(p.color, 0.15f)), 6.0f);
    dl->AddRect(at(a.x + 0.5f, a.y + 0.5f), at(b.x - 0.5f, b.y - 0.5f), to_imgui(scale(p.color, 0.6f)), 6.0f);
    ui::text_at(dl, at(a.x + 5.0f, a.y + 1.0f), ImVec2(0.0f, 0.0f), p.text, 10.5f, p.color);
    return a.x;
}

}  // namespace

// id names both the child window and the entry in list_scroll, so two lists need different ids or
// they would share scroll position and press. size covers the title strip and the list together.
void KybApp::decode_rows(std::string_view id, std::span<const RowRef> rows, bool show_country, ImVec2 size) {
    const std::string me = util::to_upper(util::trim(my_call));
    const std::string band_text = band_name();
    const double now = now_utc();
    const auto running = contest::from_byte(contest);

    // Worked status per sender, asked once per sender and call, only for the rows drawn.
    std::unordered_map<std::string, std::optional<std::uint8_t>> worked_map;
    auto worked_of = [&](const std::string& sender) -> std::optional<std::uint8_t> {
        if (!show_country || sender.empty()) return std::nullopt;
        // The entry is created empty before the status is asked, so a sender whose status is above
        // 2 stays empty and is still not asked again this frame.
        auto [it, fresh] = worked_map.try_emplace(sender);
        if (fresh) {
            const std::uint8_t w = worked_status(sender);
            if (w <= 2) it->second = w;
        }
        return it->second;
    };

    const DecodeColumns cols = decode_columns(size.x);
    title_strip(size.x, show_country, cols);

    const std::string list_id(id);
    auto found = list_scroll.find(list_id);
    // Null for a list not drawn before. It points into list_scroll and is read until next_scroll
    // at the end, so list_scroll must not change in between.
    const ListScroll* entry = found == list_scroll.end() ? nullptr : &found->second;
    std::string key = list_key(rows);
    const bool jump = should_jump(entry, key, now);
    const float content = DECODE_ROW_HEIGHT * static_cast<float>(rows.size());
    // Rows out of view are never submitted, so ImGui could not measure the full height itself;
    // without this the scroll range would be wrong.
    ImGui::SetNextWindowContentSize(ImVec2(0.0f, content));
    // This has to come before BeginChild to act on this frame. The -1 leaves the horizontal scroll
    // alone, and the extra 1000 px make sure of the end, since ImGui limits the scroll to its
    // maximum.
    if (jump || sticks_to_end(entry, key, rows.size())) ImGui::SetNextWindowScroll(ImVec2(-1.0f, content + 1000.0f));

    const ImGuiStyle& style = ImGui::GetStyle();
    // ImGui takes a child height of zero or less as relative to the space left, so a tiny card
    // still asks for 1 px.
    const float list_h = std::max(1.0f, size.y - STRIP_HEIGHT - style.ItemSpacing.y);
    const ImVec2 spacing = style.ItemSpacing;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0.0f));
    ImGui::BeginChild(list_id.c_str(), ImVec2(size.x, list_h), false, LIST_FLAGS);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ScrollView view{ImGui::GetScrollY(), ImGui::GetWindowHeight(), content};
    // The end counts as reached within 2 px of it, or when everything fits. With 1000 px of rows
    // and 300 visible, that is from an offset of 698 on.
    const bool at_end = (view.content - 2.0f <= view.offset + view.visible) || (view.content <= view.visible + 1.0f);

    // The follow button claims the pointer before the rows below it; its face is painted over them.
    bool clicked = false;
    ImVec2 follow_min, follow_max;
    const bool follow_shown = !rows.empty() && !at_end;
    if (follow_shown) {
        const ImVec2 wp = ImGui::GetWindowPos();
        const ImVec2 ws = ImGui::GetWindowSize();
        const float right = wp.x + ws.x - (ImGui::GetScrollMaxY() > 0.0f ? style.ScrollbarSize : 0.0f);
        // Keeps the button 14 px from the scrollbar, or from the window's edge without one, and 8
        // px above the bottom.
        follow_min = ImVec2(right - 190.0f, wp.y + ws.y - 34.0f);
        follow_max = ImVec2(follow_min.x + FOLLOW_SIZE.x, follow_min.y + FOLLOW_SIZE.y);
        ImGui::SetCursorScreenPos(follow_min);
        clicked = ImGui::InvisibleButton("##follow", FOLLOW_SIZE);
        ui::hover_text("Torna in fondo alla lista; da solo ci torna alle nuove decodifiche");
    }
    // The rows under the button are covered by it: no hover, tooltip or double click reaches them.
    const bool over_follow = follow_shown && ImGui::IsMouseHoveringRect(follow_min, follow_max);

    // A press on no decode (a separator, the follow button, the empty part) forgets the decode pressed before.
    std::optional<std::string> pressed;
    // An empty string means a press on no decode, while an unset optional means no press this
    // frame. A row that was hit replaces the empty string with its identity further down.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) pressed.emplace();
    const auto [first, last] = visible_rows(view.offset, view.offset + view.visible, rows.size());
    for (std::size_t i = first; i < last; ++i) {
        // Each row is placed by its index, so the rows skipped above it need no placeholder.
        ImGui::SetCursorPos(ImVec2(0.0f, DECODE_ROW_HEIGHT * static_cast<float>(i)));
        const float row_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        const RowRef& r = rows[i];
        // A row without a decode is a separator or a blank. It takes its height and leaves before
        // PushID, so the ID stack stays balanced.
        if (r.decode == nullptr) {
            const ImVec2 p0 = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(row_w, DECODE_ROW_HEIGHT));
            if (r.separator != nullptr) separator_row(dl, p0, at(p0.x + row_w, p0.y + DECODE_ROW_HEIGHT), *r.separator);
            continue;
        }
        const sim::Decode& d = *r.decode;
        ImGui::PushID(static_cast<int>(i));
        ImGui::InvisibleButton("##row", ImVec2(row_w, DECODE_ROW_HEIGHT));
        const bool hovered = ImGui::IsItemHovered() && !over_follow;
        const ImVec2 p0 = ImGui::GetItemRectMin();
        const ImVec2 p1 = ImGui::GetItemRectMax();
        const float m = (p0.y + p1.y) * 0.5f;

        const std::string sender = util::sender(d.text).value_or(std::string());
        const Highlight* hl = nullptr;
        if (!highlights.empty()) {
            if (auto h = highlights.find(sender); h != highlights.end()) hl = &h->second;
        }
        const auto worked = worked_of(sender);
        const RowStyle st = row_style({d.own, d.text, me, sender, dx_call, hl, worked});

        const ImVec2 f0(p0.x, p0.y + 1.0f), f1(p1.x, p1.y - 1.0f);
        // Later shapes cover earlier ones: the style's fill, then the hover tint, then the stripe,
        // then the text.
        if (st.fill) dl->AddRectFilled(f0, f1, to_imgui(*st.fill), 4.0f);
        if (hovered) dl->AddRectFilled(f0, f1, to_imgui(glass(14)), 4.0f);
        if (st.stripe)
            dl->AddRectFilled(at(p0.x, p0.y + 3.0f), at(p0.x + 3.0f, p0.y + 18.0f), to_imgui(*st.stripe), 2.0f);

        const Family mono = Family::Mono;
        auto column = [&](float x, float align, const std::string& text, Color c) {
            ui::text_at(dl, at(p0.x + x, m), ImVec2(align, 0.5f), text, COLUMN_TEXT, c, mono);
        };
        column(cols.time, 0.0f, time_column(d.label), MUTED());
        // An own transmission has no received report or time offset, so TX stands in the DT column
        // and the dB column stays empty.
        if (d.own) {
            column(cols.dt, 1.0f, "TX", AMBER());
        } else {
            column(cols.db, 1.0f, snr_column(d.snr), snr_color(d.snr));
            column(cols.dt, 1.0f, dt_column(d.dt), MUTED());
        }
        if (cols.show_hz) column(cols.hz, 1.0f, hz_column(d.freq), MUTED());

        float message_right = FLT_MAX;
        if (show_country && !sender.empty() && !d.own) {
            std::string locator = message_locator(d.text);
            // A locator in the message itself wins; the one stored for the sender is used only
            // while a contest runs.
            if (locator.empty() && running) {
                if (auto g = contest_state.grids.find(sender); g != contest_state.grids.end()) locator = g->second;
            }
            const std::string country = util::country_of(util::to_upper(sender));
            const std::string distance = distance_text(my_grid, locator);
            PillFacts pf{running.has_value(), worked, 0, {false, 0}};
            // The country news and the contest value are looked up only when the pill can need
            // them; otherwise pf keeps its zero defaults.
            if (pill_needs_news(pf.contest, worked)) pf.news = country_news(sender);
            if (running && worked != 2) pf.value = contest_value(*running, sender);
            const auto p = status_pill(pf);
            const float right = p1.x - 10.0f;
            // The room runs from 10 px inside the row's right edge back to MESSAGE_ROOM past the
            // message start. The pill counts as its text plus 10 px, the width of the box that
            // pill() paints.
            const CountryFit fit =
                country_fit(right - (p0.x + cols.message + MESSAGE_ROOM), ui::text_size(country, 12.0f).x,
                            ui::text_size(distance, 12.0f).x, p ? ui::text_size(p->text, 10.5f).x + 10.0f : 0.0f);
            if (fit.country) {
                const std::string shown = fit.distance ? country + distance : country;
                const float left = right - ui::text_size(shown, 12.0f).x;
                ui::text_at(dl, at(right, m), ImVec2(1.0f, 0.5f), shown, 12.0f, MUTED());
                message_right = left - 6.0f;
                // The message ends 6 px before whatever stands to its right. With left at 300 that
                // is 294, or 258 when a pill with a 20 px text starts at 264.
                if (p && fit.pill) message_right = pill(dl, *p, left, m) - 6.0f;
            }
        }
        // Drawn after the country and pill because they decide where it is cut.
        message_text(dl, at(p0.x + cols.message, m), message_right, d.text, st.text);

        // When the rows move under the pointer (a jump, new rows at a period boundary) the two clicks of a double
        // click can fall on different stations, and the second one would call a station the operator never
        // picked: only a double click whose both presses fell on this decode of a still list answers it.
        if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            std::string identity = decode_identity(d);
            // entry still holds what earlier frames stored, so the check compares this press with
            // the previous one. identity may be moved into pressed only after that.
            if (!jump && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
                double_click_counts(entry, identity, now))
                pending_click = d;
            pressed = std::move(identity);
        }
        // This acts on the last item submitted, which must still be the row's button. BeginPopup
        // runs even under the follow button, so a menu already open stays open.
        if (!over_follow) ImGui::OpenPopupOnItemClick("##menu", ImGuiPopupFlags_MouseButtonRight);
        if (ImGui::BeginPopup("##menu")) {
            for (const MenuEntry& e : row_menu(d, sender))
                if (ImGui::MenuItem(e.label.c_str())) ImGui::SetClipboardText(e.copy.c_str());
            ImGui::EndPopup();
        }
        if (hovered && !d.own) ui::tooltip(row_tooltip(worked, sender, band_text));
        ImGui::PopID();
    }

    if (follow_shown) {
        // Painted after the rows so that it covers them.
        dl->AddRectFilled(follow_min, follow_max, to_imgui(ACCENT()), 13.0f);
        ui::text_at(dl, at((follow_min.x + follow_max.x) * 0.5f, (follow_min.y + follow_max.y) * 0.5f),
                    ImVec2(0.5f, 0.5f), "▼  Ultime decodifiche", 12.5f, BG());
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();

    // A jump or a click shows on the next frame, which the frame loop asks for within 33 ms anyway.
    ListScroll next = next_scroll(entry, std::move(key), rows.size(), jump, view, clicked, now, std::move(pressed));
    // next was built first because entry points at the slot overwritten here.
    list_scroll[list_id] = std::move(next);
}

}  // namespace kyb_wom::app
