#pragma once
// The rows of the JTAlert checklist of the network tab, from a plain snapshot of what they look at, so that
// every row can be checked without a window, processes or files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jtalert/jtalert.hpp"
#include "udp/udp.hpp"

namespace kyb_wom::app {

// 0 ok, 1 information, 2 warning, 3 error.
enum DiagLevel : std::uint8_t { DIAG_OK = 0, DIAG_INFO = 1, DIAG_WARN = 2, DIAG_ERROR = 3 };

struct DiagRow {
    std::uint8_t level = DIAG_INFO;
    std::string text;
    bool operator==(const DiagRow&) const = default;
};

struct ChecklistInput {
    bool udp_enabled = true;
    bool udp_jtalert = true;
    std::string my_call;
    std::string udp_host;
    std::uint16_t udp_port = 2237;
    bool as_wsjtx = false;
    bool companion = false;
    std::string exe_path;  // empty when it cannot be had
    std::optional<std::string> jt_err;
    std::string jtalert_status;
    std::optional<std::string> ini_path;  // none without LOCALAPPDATA
    std::optional<std::string> ini_text;  // none when the file cannot be read
    std::string ini_error;                // why it cannot be read
    bool link = false;
    udp::LinkStats stats;
    std::uint16_t local_port = 0;
    double age = 0.0;
    std::string accepted_senders;
    std::vector<jtalert::ProcessRecord> processes;  // of CHECKLIST_PROGRAMS
    std::uint32_t own_pid = 0;
    bool fwd_enabled = false;
    bool fwd_skip_jtalert = true;
    std::string fwd_host;
    std::uint16_t fwd_port = 2333;
};

// The station programs JTAlert may hook onto instead, and JTAlert itself.
inline const std::vector<std::string> CHECKLIST_PROGRAMS = {"wsjtx.exe", "jtdx.exe", "mshv.exe", "jtalertv2.exe",
                                                            "jtalert.exe"};

std::vector<DiagRow> checklist_rows(const ChecklistInput& in);
// The copy for a support chat: a title line, then one "TAG text" line per row.
std::string checklist_text(const std::vector<DiagRow>& rows);

}  // namespace kyb_wom::app

namespace kyb_wom::app {

// The status line of the UDP link: its text and level (DIAG_OK green, DIAG_INFO muted, DIAG_WARN amber,
// DIAG_ERROR red).
DiagRow udp_status_line(bool link_open, bool enabled, bool screenshot, bool looking_up, const std::string& host,
                        std::uint16_t port);

}  // namespace kyb_wom::app
