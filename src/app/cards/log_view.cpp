/*
 * Turns a log entry into the texts, colours and choices of the log table and the confirm window.
 * For the table, log_row builds the cells and a plain line of text, which log_row_menu takes back
 * as its copy of the whole row. For the window, confirm_fields picks the editable fields by
 * contest key and confirm_outcome turns the clicks into a decision. Nothing is kept between calls.
 */
#include "app/cards/log_view.hpp"

#include <fmt/format.h>

#include "app/cards/side_panel_view.hpp"
#include "app/format.hpp"
#include "contest/contest.hpp"

namespace kyb_wom::app {

namespace {

// An entry without an upload result gets a dash, kept apart from a result of false, which shows as
// an error.
LogCell upload_cell(const std::optional<bool>& uploaded) {
    if (!uploaded) return {"-", MUTED()};
    return *uploaded ? LogCell{"inviato", GREEN()} : LogCell{"errore", RED()};
}

}  // namespace

LogRow log_row(const LogEntry& e) {
    LogRow row{{{
                   {e.time_text, MUTED()},
                   {e.call, ACCENT()},
                   {e.grid, TEXT()},
                   {e.band, TEXT()},
                   {e.mode, TEXT()},
                   {LogEntry::shown(e.rst_sent, e.exch_sent), TEXT()},
                   {LogEntry::shown(e.rst_rcvd, e.exch_rcvd), TEXT()},
                   {country_shown(e.call), MUTED()},
                   upload_cell(e.uploaded),
               }},
               {}};
    // With nine columns i runs from 0 to 7, so the upload state stays out of the copied text. An
    // empty cell still gets its two blanks.
    for (std::size_t i = 0; i + 1 < LOG_COLUMNS; ++i) {
        if (i > 0) row.text += "  ";
        row.text += row.cells[i].text;
    }
    return row;
}

std::vector<CopyChoice> log_row_menu(const LogEntry& e, const std::string& row_text, const std::string& adif) {
    std::vector<CopyChoice> menu;
    menu.push_back({fmt::format("Copia nominativo   {}", e.call), e.call});
    if (!e.grid.empty()) menu.push_back({fmt::format("Copia locatore   {}", e.grid), e.grid});
    menu.push_back({"Copia tutta la riga", row_text});
    menu.push_back({"Copia il QSO in formato ADIF", adif});
    return menu;
}

std::string confirm_summary(const LogEntry& e) {
    return fmt::format("{}  ·  {}  ·  {} MHz", e.band, e.mode, fmt_mhz(e.freq_mhz));
}

std::string confirm_times(const LogEntry& e) {
    return fmt::format("{}  dalle {} alle {} UTC", fmt_time(e.time_on, "%d/%m/%Y"), fmt_time(e.time_on, "%H:%M:%S"),
                       fmt_time(e.time_off, "%H:%M:%S"));
}

// A key that from_key doesn't recognise gives an empty result, so c is tested before it is read
// and the answer is false.
bool shows_exchange_rows(std::string_view contest_key) {
    const auto c = contest::Contest::from_key(contest_key);
    return c &&
           (*c == contest::Contest::ROUNDUP || *c == contest::Contest::FIELD_DAY || *c == contest::Contest::EU_VHF);
}

std::vector<ConfirmField> confirm_fields(std::string_view contest_key) {
    // Each field points to a member of LogEntry, not to a value, so one list serves whichever
    // entry the window holds.
    std::vector<ConfirmField> fields{
        {"Nominativo", &LogEntry::call, 18.0f, 200.0f},
        {"Locatore", &LogEntry::grid, 15.0f, 100.0f},
        {"Rapporto inviato", &LogEntry::rst_sent, 15.0f, 80.0f},
        {"Rapporto ricevuto", &LogEntry::rst_rcvd, 15.0f, 80.0f},
    };
    if (shows_exchange_rows(contest_key)) {
        fields.push_back({"Scambio inviato", &LogEntry::exch_sent, 15.0f, 150.0f});
        fields.push_back({"Scambio ricevuto", &LogEntry::exch_rcvd, 15.0f, 150.0f});
    }
    fields.push_back({"Potenza (W)", &LogEntry::power, 15.0f, 80.0f});
    fields.push_back({"Nome", &LogEntry::name, 15.0f, 260.0f});
    fields.push_back({"Commento", &LogEntry::comment, 15.0f, 260.0f});
    return fields;
}

// Save is tested first: if the window closes in the same frame as the click on save, the entry is
// still saved.
ConfirmOutcome confirm_outcome(bool save_clicked, bool cancel_clicked, bool window_open) {
    if (save_clicked) return ConfirmOutcome::Save;
    if (cancel_clicked || !window_open) return ConfirmOutcome::Discard;
    return ConfirmOutcome::Keep;
}

}  // namespace kyb_wom::app
