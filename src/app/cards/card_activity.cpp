// The two list cards below the waterfall: the activity card with its band-activity and log tabs, and the
// receive-frequency card. Their frames have a content area fixed to the size the central panel gives.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/cards/decode_rows_logic.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/ui_hover.hpp"
#include "util/numeric.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Height of the top row of both cards, and the space between it and the list. The list height is
// what these two leave over.
constexpr float TOOL_ROW = 26.0f;
constexpr float GAP = 4.0f;

ui::FrameStyle fixed_card(float width, float height) {
    ui::FrameStyle card = ui::card_frame();
    // The frame keeps this content size even around less content; the cards also claim the same
    // rectangle themselves before closing it.
    card.min_content = ImVec2(width, height);
    return card;
}

ImVec2 button_size(std::string_view text) {
    // Computes a button's size before it is drawn, since a Row needs the size to place it. Pass
    // the visible caption only, without any "##" suffix.
    const ImGuiStyle& s = ImGui::GetStyle();
    const ImVec2 t = ui::text_size(text, TextSize::BUTTON);
    return ImVec2(t.x + 2.0f * s.FramePadding.x, ImGui::GetFrameHeight());
}

ImVec2 checkbox_size(std::string_view text) {
    // A check box is a square of frame height, then the inner spacing, then its caption.
    const float box = ImGui::GetFrameHeight();
    return ImVec2(box + ImGui::GetStyle().ItemInnerSpacing.x + ui::text_size(text, TextSize::BODY).x, box);
}

// A tab of the activity card: the chosen one filled and outlined, the other plain.
bool tab_button(const std::string& text, bool selected) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, selected ? 1.0f : 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, selected ? to_imgui(CARD2()) : IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(BORDER()));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(selected ? TEXT() : MUTED()));
    const bool clicked = ImGui::Button(text.c_str());
    // The pop counts must match the three colours and two variables pushed above, or the style
    // leaks into later widgets.
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
    return clicked;
}

// Lines of a text, each centred on cx, the block centred on cy.
void centred_text(ImDrawList* dl, float cx, float cy, std::string_view text, float size, Color color) {
    std::vector<std::string_view> lines;
    // Splits at each newline. An empty text still yields one empty line, and a trailing newline
    // adds one, so the block height counts it.
    for (std::size_t at = 0;;) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    // Measured on a fixed sample so that empty lines are as tall as the others. Three lines of 15
    // points start 22.5 above cy.
    const float line_h = ui::text_size("Ag", size).y;
    float y = cy - line_h * static_cast<float>(lines.size()) * 0.5f;
    for (std::string_view line : lines) {
        ui::text_at(dl, ImVec2(cx, y), ImVec2(0.5f, 0.0f), line, size, color);
        y += line_h;
    }
}

// Paints over a list child drawn just before, in the child's own draw list, so that it lies above its rows.
void over_list(const char* id, ImVec2 size, float cx, float cy, std::string_view text) {
    // Beginning a child again with the same id in the same frame appends to it, so id and size
    // must be those given to decode_rows. EndChild is due whatever BeginChild returns.
    ImGui::BeginChild(id, size, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav);
    centred_text(ImGui::GetWindowDrawList(), cx, cy, text, 13.0f, MUTED());
    ImGui::EndChild();
}

}  // namespace

// Chooses the captions, then draws the tabs, the chosen tab's tools and its list, all placed by
// screen position inside one fixed frame.
void KybApp::activity_card(float width, float height) {
    ui::begin_frame(fixed_card(width, height));
    const ImVec2 top = ImGui::GetCursorScreenPos();

    // Tab titles and check-box captions, long or short as the row allows.
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    const std::array<std::string, 2> band_tab = {"Attività della banda", "Attività"};
    const std::array<std::string, 2> log_tab = {fmt::format("Registro QSO  ({})", log.size()),
                                                fmt::format("Registro ({})", log.size())};
    const std::array<std::string_view, 2> cq_box = {"Solo CQ", "CQ"}, b4_box = {"Nascondi i B4", "B4"};
    // Index 0 measures the long captions and 1 the short ones. The 4 points are the gap of the tab
    // row below.
    auto tabs_w = [&](std::size_t k) { return button_size(band_tab[k]).x + 4.0f + button_size(log_tab[k]).x; };
    // Measures the band-activity tools even while the log tab is open, so switching tabs does not
    // by itself change the captions.
    auto tools_w = [&](std::size_t k) {
        return sp + checkbox_size(cq_box[k]).x + sp + checkbox_size(b4_box[k]).x + sp + button_size("Pulisci").x;
    };
    // From widest to narrowest: the tab titles are shortened first, then the check-box captions as
    // well.
    const std::array<float, 3> layouts = {tabs_w(0) + tools_w(0), tabs_w(1) + tools_w(0), tabs_w(1) + tools_w(1)};
    // The bound keeps the index valid and makes the shortest layout the fallback when none fits.
    const std::size_t layout = std::min<std::size_t>(first_fitting(width, layouts), layouts.size() - 1);
    const std::size_t tab_text = layout >= 1 ? 1 : 0, box_text = layout >= 2 ? 1 : 0;

    ui::Row tabs(top, ImVec2(top.x + width, top.y + TOOL_ROW), ui::Row::Dir::LeftToRight, 4.0f);
    tabs.place(button_size(band_tab[tab_text]));
    // ImGui does not draw what follows "##", so the size measured from the bare caption still
    // holds.
    if (tab_button(band_tab[tab_text] + "##band_tab", left_tab == LeftTab::BandActivity))
        left_tab = LeftTab::BandActivity;
    tabs.place(button_size(log_tab[tab_text]));
    // A click takes effect at once: the tools and the list below already follow the new tab in
    // this frame.
    if (tab_button(log_tab[tab_text] + "##log_tab", left_tab == LeftTab::Log)) left_tab = LeftTab::Log;

    // Fills the room the tabs left, from the right edge inwards, so the first tool placed is the
    // rightmost.
    ui::Row tools(tabs.free_min(), ImVec2(top.x + width, top.y + TOOL_ROW), ui::Row::Dir::RightToLeft, sp);
    if (left_tab == LeftTab::BandActivity) {
        tools.place(button_size("Pulisci"));
        if (ImGui::Button("Pulisci##activity")) {
            activity.clear();
            separator_period.reset();
        }
        tools.place(checkbox_size(b4_box[box_text]));
        ImGui::Checkbox(std::string(b4_box[box_text]).append("##b4").c_str(), &b4_hide);
        ui::hover_text("Nasconde le stazioni già collegate su questa banda");
        tools.place(checkbox_size(cq_box[box_text]));
        ImGui::Checkbox(std::string(cq_box[box_text]).append("##cq").c_str(), &cq_only);
        ui::hover_text(fmt::format("{} decodifiche nell'ultimo periodo", last_period_decodes));
    } else {
        tools.place(button_size("Esporta ADIF…"));
        if (ImGui::Button("Esporta ADIF…")) open_adif_export();
        tools.place(button_size("Aggiungi QSO"));
        // The button comes first in the condition so that it is drawn even while a draft is open;
        // an open draft is not replaced.
        if (ImGui::Button("Aggiungi QSO") && !log_draft) log_draft = draft_entry();
        if (cloudlog_config.enabled) {
            const std::size_t waiting = cloudlog_unsent();
            const std::string text = fmt::format("Invia a Cloudlog ({})", waiting);
            tools.place(button_size(text));
            ImGui::BeginDisabled(waiting == 0);
            if (ImGui::Button(text.c_str())) cloudlog_send_pending();
            ImGui::EndDisabled();
        }
    }

    const float body_top = top.y + TOOL_ROW + GAP;
    // At least one point high, because ImGui reads a zero or negative child size as the remaining
    // room. A height of 300 leaves 270.
    const ImVec2 body(width, std::max(1.0f, top.y + height - body_top));
    ImGui::SetCursorScreenPos(ImVec2(top.x, body_top));
    if (left_tab == LeftTab::Log) {
        ImGui::BeginChild("##log_tab", body, false, ImGuiWindowFlags_NoBackground);
        log_table();
        ImGui::EndChild();
    } else {
        // Built after the clear button has been handled, so the rows reflect a list emptied in
        // this frame. The own call is trimmed and upper-cased before the filter gets it.
        const std::vector<RowRef> kept =
            filter_activity(activity, {cq_only, b4_hide, util::to_upper(util::trim(my_call))},
                            [this](std::string_view call) { return worked_status(call); });
        decode_rows("activity", kept, true, body);
        // Period separators can be left with no decode among them; the hint is then painted over
        // them.
        if (only_separators(kept))
            over_list("activity", body, top.x + width * 0.5f, top.y + 130.0f,
                      activity_empty_text(audio_source, jt9_found.has_value()));
    }
    // The widgets moved the cursor freely, so the whole rectangle is claimed once from the top;
    // this gives the frame its full size.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, height));
    ui::end_frame();
}

// Draws the clear button first, because the subtitle is chosen by the width left beside it.
void KybApp::rx_card(float width, float height) {
    ui::begin_frame(fixed_card(width, height));
    const ImVec2 top = ImGui::GetCursorScreenPos();

    const ImVec2 clear = button_size("Pulisci");
    ImGui::SetCursorScreenPos(ImVec2(top.x + width - clear.x, top.y));
    if (ImGui::Button("Pulisci##rx")) rx_list.clear();
    // The subtitle as the room beside the title allows: whole, the frequency alone, or none.
    const auto hz = util::sat_cast<std::int32_t>(rx_freq);
    const std::array<std::string, 3> subtitles = {fmt::format("{} Hz  ·  e messaggi per te", hz),
                                                  fmt::format("{} Hz", hz), std::string()};
    // Room reckoned for the title without its subtitle: a fixed 10 points, two item spacings and
    // the title text.
    const float title_w = 10.0f + 2.0f * ImGui::GetStyle().ItemSpacing.x + ui::text_size("Frequenza RX", 15.0f).x;
    const std::array<float, 3> needs = {title_w + ui::text_size(subtitles[0], 12.0f).x,
                                        title_w + ui::text_size(subtitles[1], 12.0f).x, title_w};
    // Index 2, the title alone, is also the fallback when even that is too wide.
    const std::size_t pick_sub =
        std::min<std::size_t>(first_fitting(width - clear.x - ImGui::GetStyle().ItemSpacing.x, needs), 2);
    // Centres a title 18 points high in the 26-point row, so it starts 4 points down.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (TOOL_ROW - 18.0f) * 0.5f));
    ui::card_title(GREEN(), "Frequenza RX", subtitles[pick_sub]);

    float list_top = top.y + TOOL_ROW + GAP;
    std::vector<RowRef> rows;
    // An empty list starts one more gap down, at 34 points instead of 30.
    if (rx_list.empty()) list_top += GAP;
    rows.reserve(rx_list.size());
    // The rows point into rx_list, so it must not change until they are drawn; the clear button is
    // handled before this for that reason.
    for (const sim::Decode& d : rx_list) rows.push_back(RowRef{&d, nullptr});
    const ImVec2 body(width, std::max(1.0f, top.y + height - list_top));
    ImGui::SetCursorScreenPos(ImVec2(top.x, list_top));
    // The empty list has its own id, hence its own child window and scroll position. The hint must
    // use the same id to land in it.
    const char* id = rx_list.empty() ? "rxfreq_empty" : "rxfreq";
    decode_rows(id, rows, false, body);
    if (rx_list.empty())
        over_list(id, body, top.x + width * 0.5f, top.y + 110.0f,
                  "Ancora nessun messaggio qui.\nClicca sul waterfall per spostare la frequenza RX,\no fai doppio "
                  "clic su una stazione.");
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, height));
    ui::end_frame();
}

}  // namespace kyb_wom::app
