#pragma once
// What the log table and the confirm-before-logging window show and decide, as pure functions of a log
// entry; window_log_table.cpp and window_confirm_log.cpp only lay these out.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/log_entry.hpp"
#include "app/ui/palette.hpp"

namespace kyb_wom::app {

// ---- log table

inline constexpr std::size_t LOG_COLUMNS = 9;
// Left edge of each column from the left edge of the header strip and of each row.
inline constexpr std::array<float, LOG_COLUMNS> LOG_COLUMN_X{10, 146, 228, 288, 336, 376, 448, 522, 650};
inline constexpr std::array<std::string_view, LOG_COLUMNS> LOG_COLUMN_TITLES{
    "Data / ora UTC", "Nominativo", "Locatore", "Banda", "Modo", "Inviato", "Ricevuto", "Paese", "Cloudlog"};
// The whole table: the last column's place and room for its longest text ("inviato", "Cloudlog").
inline constexpr float LOG_TABLE_WIDTH = 730.0f;
inline constexpr float LOG_HEADER_HEIGHT = 20.0f;
inline constexpr float LOG_ROW_HEIGHT = 22.0f;

struct LogCell {
    std::string text;
    Color color;
    bool operator==(const LogCell&) const = default;
};
struct LogRow {
    std::array<LogCell, LOG_COLUMNS> cells;
    std::string text;  // the first eight cells joined by two blanks, for "Copia tutta la riga"
};
LogRow log_row(const LogEntry& entry);

// One entry of a row's context menu: its label and what it puts on the clipboard.
struct CopyChoice {
    std::string label;
    std::string text;
    bool operator==(const CopyChoice&) const = default;
};
// `adif` is the entry's ADIF record.
std::vector<CopyChoice> log_row_menu(const LogEntry& entry, const std::string& row_text, const std::string& adif);

// ---- confirm-before-logging window

// "20 m  ·  FT8  ·  14.075 500 MHz".
std::string confirm_summary(const LogEntry& entry);
// "16/12/2026  dalle 23:58:10 alle 00:02:40 UTC": the start date only.
std::string confirm_times(const LogEntry& entry);
// The contests whose entries carry sent and received exchanges of their own (ROUNDUP, FIELD-DAY, EU-VHF).
bool shows_exchange_rows(std::string_view contest_key);

// An editable field of the window: its label, the entry's text, the monospace size and the field's width.
struct ConfirmField {
    std::string_view label;
    std::string LogEntry::*text;
    float font_size;
    float width;
};
// The window's fields in order; the exchange rows only for the contests that show them.
std::vector<ConfirmField> confirm_fields(std::string_view contest_key);

// What happens to the entry once the window has been drawn.
enum class ConfirmOutcome { Keep, Save, Discard };
ConfirmOutcome confirm_outcome(bool save_clicked, bool cancel_clicked, bool window_open);

}  // namespace kyb_wom::app
