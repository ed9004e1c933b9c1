// The QSO side panel's stack of cards, and its "Corrispondente" card: who the partner is, the call and locator
// fields, country, distance and bearing with a small compass, the reports and the "Registra QSO" button.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/cards/side_panel.hpp"
#include "app/clock.hpp"
#include "app/kyb_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/ui_kit.hpp"
#include "editmenu/editmenu.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Stacks the side panel's cards and draws the partner card. side_panel measures the width once and
// gives it to each card, with the contest card on top only while a contest runs. In the partner
// card, an edited field ends in partner_edited and the clear button in clear_partner. Both finish
// with gen_msgs, so the transmit messages follow the partner.
constexpr float CARD_GAP = 8.0f;
constexpr float COMPASS_SIZE = 56.0f;
constexpr float COMPASS_RADIUS = 24.0f;

// One card of the side panel in the card frame, as wide as the panel's content.
template <typename Body>
void side_card(float width, Body&& body) {
    ui::FrameStyle frame = ui::card_frame();
    // Margins and stroke are taken off, so the outer frame, not the content, is as wide as the
    // panel.
    frame.content_width = std::max(1.0f, width - frame.inner.width() - 2.0f * frame.stroke_width);
    ui::begin_frame(frame);
    body();
    ui::end_frame();
}

// row[0] is the call, also used to find the country; row[2] and row[3] are joined into one reports
// text.
void focus_row(const FocusRow& row) {
    ui::Row line = ui::Row::at_cursor(22.0f);
    line.label(row[0], 17.0f, AMBER(), Family::Mono);
    line.label(row[1], TextSize::MONO, TEXT(), Family::Mono);
    line.label(focus_reports(row[2], row[3]), 12.0f, MUTED());
    line.label(country_shown(row[0]), 12.0f, MUTED());
    line.finish();
}

// A caption above a one-line text field in the 20-point monospace font; true when the text changed.
bool captioned_field(const char* caption, const char* id, std::string& text, float width) {
    // The column makes caption and field one block, so the caller's SameLine puts the next field
    // beside both.
    ui::begin_column();
    ui::small_caps(caption);
    ImGui::PushFont(font(Family::Mono, 20.0f));
    ImGui::SetNextItemWidth(width);
    const bool changed = editmenu::edit_menu(
        ImGui::InputTextWithHint(id, "—", &text, ImGuiInputTextFlags_CallbackEdit, ui::upper_case_edit));
    ImGui::PopFont();
    ui::end_column();
    return changed;
}

void compass(std::string_view my_grid, std::string_view dx_grid) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(COMPASS_SIZE, COMPASS_SIZE));
    // The centre sits 4 px below the middle of the square. At 32 px down with a radius of 24, the
    // circle spans 8 to 56 and ends exactly at the square's lower edge.
    const ImVec2 c(p.x + COMPASS_SIZE * 0.5f, p.y + COMPASS_SIZE * 0.5f + 4.0f);
    dl->AddCircleFilled(c, COMPASS_RADIUS, to_imgui(INPUT()), 48);
    dl->AddCircle(c, COMPASS_RADIUS, to_imgui(BORDER()), 48, 1.0f);
    ui::text_at(dl, ImVec2(c.x, c.y - 18.0f), ImVec2(0.5f, 0.5f), "N", 9.0f, MUTED());
    // Without a tip only the dial is drawn. The offsets in tip count from the centre, in screen
    // direction with y growing downwards.
    if (const auto tip = compass_tip(my_grid, dx_grid)) {
        const ImVec2 t(c.x + tip->dx, c.y + tip->dy);
        dl->AddLine(c, t, to_imgui(AMBER()), 2.5f);
        dl->AddCircleFilled(t, 3.0f, to_imgui(AMBER()));
    }
    dl->AddCircleFilled(c, 2.5f, to_imgui(TEXT()));
}

void entry_row(KybApp& app) {
    bool changed = captioned_field("NOMINATIVO", "##call", app.dx_call, 150.0f);
    ImGui::SameLine();
    // The |= matters: with a short-circuiting || the locator field would not be drawn in a frame
    // where the call changed.
    changed |= captioned_field("LOCATOR", "##grid", app.dx_grid, 80.0f);
    ImGui::SameLine();
    compass(app.my_grid, app.dx_grid);
    if (changed) partner_edited(app);
}

// A button at the right end of the current line.
bool right_button(const char* label) {
    // The true argument leaves out what follows "##" in the label, as the button does when it
    // measures itself.
    const float w = ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine();
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // On a crowded line the button stays at the cursor and does not slide back over the text. With
    // the right end at 300 and a 60 px button, a cursor at 200 moves to 240, but one at 260 stays.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - w));
    return ImGui::Button(label);
}

void report_row(KybApp& app) {
    ImGui::AlignTextToFramePadding();
    ui::label("Rapporto", 12.5f, MUTED());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80.0f);
    if (ui::typed_on_click("##report", [&] {
            // A quarter dB per pixel means 4 px of drag for one step. AlwaysClamp also holds typed
            // numbers within -30 to 30.
            return ImGui::DragInt("##report", &app.report_snr, 0.25f, -30, 30, "%d dB", ImGuiSliderFlags_AlwaysClamp);
        }))
        app.gen_msgs();
    const std::string received = received_label(app.dx_report, app.dx_exchange2);
    if (!received.empty()) {
        ImGui::SameLine();
        ui::label(received, 12.5f, GREEN());
    }
    if (right_button("Pulisci")) clear_partner(app);
}

}  // namespace

void KybApp::side_panel() {
    const float width = ImGui::GetContentRegionAvail().x;
    if (const auto running = contest::from_byte(contest)) {
        side_card(width, [&] { contest_card(*running, now_utc()); });
        ui::vspace(CARD_GAP);
    }
    side_card(width, [&] { partner_card(*this); });
    ui::vspace(CARD_GAP);
    side_card(width, [&] { messages_card(*this); });
    ui::vspace(CARD_GAP);
    side_card(width, [&] { transmit_card(*this); });
}

void partner_card(KybApp& app) {
    ImGui::PushID("partner");
    // multi_focus is handed over as a function, so it runs only if partner_heading calls it.
    const PartnerHeading heading = partner_heading(app.dx_call, app.tx_sel, [&] { return app.multi_focus(); });
    ui::card_title(AMBER(), "Corrispondente", heading.subtitle);
    for (const FocusRow& row : heading.rows) focus_row(row);
    ui::vspace(4.0f);
    entry_row(app);
    // Comes after entry_row, so it already shows what was typed this frame.
    ui::label(partner_info_line(app.dx_call, app.my_grid, app.dx_grid), 12.5f, MUTED());
    report_row(app);
    ui::vspace(4.0f);
    const SwitchLook log = partner_log_look();
    if (ui::look_button("Registra QSO", button_look(log, ImVec2(ImGui::GetContentRegionAvail().x, 34.0f))))
        open_log_draft(app);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Apre la finestra per controllare e salvare il QSO nel registro");
    ImGui::PopID();
}

// Forgets the partner's call, locator, report and exchange and goes back to the CQ message.
// gen_msgs has to come last, so that the messages are built from the emptied fields. An open log
// draft is not touched here.
void clear_partner(KybApp& app) {
    app.dx_call.clear();
    app.dx_grid.clear();
    app.dx_report.clear();
    app.dx_exchange2.clear();
    app.plain_report = false;
    app.tx_sel = CQ_MESSAGE;
    app.gen_msgs();
}

void partner_edited(KybApp& app) {
    // The fields are raised to upper case before gen_msgs reads them, whatever the edit callback
    // has done already.
    app.dx_call = util::to_upper(app.dx_call);
    app.dx_grid = util::to_upper(app.dx_grid);
    app.gen_msgs();
}

void open_log_draft(KybApp& app) {
    // A draft already open is kept, so a second press does not overwrite what the operator has
    // corrected in it.
    if (!app.log_draft) app.log_draft = app.draft_entry();
}

}  // namespace kyb_wom::app
