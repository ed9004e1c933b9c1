/*
 * Diagnoses the link with JTAlert from a snapshot of settings, files, UDP statistics and
 * processes, one row of level and text per finding. checklist_rows runs the checks in a fixed
 * order and lets the helpers append to the same list; checklist_text turns that list into plain
 * text for copying. Nothing is queried or changed here except for the questions to the jtalert
 * helpers about names and paths, so the result is only as fresh as the input.
 */
#include "app/windows/jtalert_checklist.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Indexed by a row's level, so the order must follow the DIAG_ values.
constexpr std::array<const char*, 4> COPY_TAGS = {"OK", "--", "ATTENZIONE", "ERRORE"};

// Tests only the start of the name, ignoring case, so that variants match: "JTAlertV2.exe" becomes
// "jtalertv2.exe" and is accepted.
bool is_jtalert(const jtalert::ProcessRecord& p) { return util::ascii_lower(p.name).rfind("jtalert", 0) == 0; }

// The name alone does not decide, since WSJT-X itself uses it; the path must be recognised as our
// copy. A process whose path is unknown is therefore not counted as ours.
bool is_own_copy(const jtalert::ProcessRecord& p) {
    const std::string n = util::ascii_lower(p.name);
    return (n == "wsjtx.exe" || n == "wsjtx") && p.path && jtalert::is_our_copy(*p.path);
}

void identity_rows(const ChecklistInput& in, std::vector<DiagRow>& out) {
    const std::string_view copy = jtalert::copy_name();
    if (in.as_wsjtx) {
        out.push_back(
            {DIAG_OK, fmt::format("KYB-WOM è avviato come {}, come lo cerca JTAlert ({}).", copy, in.exe_path)});
    } else if (!in.companion) {
        out.push_back({DIAG_ERROR, fmt::format("KYB-WOM non è avviato come {} ({}): JTAlert non lo trova. "
                                               "Chiudilo e riaprilo.",
                                               copy, in.exe_path)});
    } else {
        out.push_back({DIAG_WARN, fmt::format("KYB-WOM è avviato come {}; c'è il processo di appoggio {}. "
                                              "Chiudi e riapri KYB-WOM.",
                                              in.exe_path, copy)});
    }
}

void ini_rows(const ChecklistInput& in, std::vector<DiagRow>& out) {
    if (!in.ini_path) {
        out.push_back({DIAG_ERROR, "Cartella LOCALAPPDATA non trovata."});
        return;
    }
    if (!in.ini_text) {
        out.push_back(
            {DIAG_ERROR, fmt::format("Il file letto da JTAlert non c'è ({}): {}", in.ini_error, *in.ini_path)});
        return;
    }
    // Compared with whole lines, so port 2237 is not found in "UDPServerPort=22370". Spaces or a
    // different case in the line count as a mismatch.
    const std::string want = fmt::format("UDPServerPort={}", in.udp_port);
    bool found = false;
    std::size_t start = 0;
    const std::string& t = *in.ini_text;
    while (start <= t.size() && !found) {
        std::size_t end = t.find('\n', start);
        // The last line may lack a newline: its end is then the end of the text, and start moves
        // past the size, which ends the loop.
        if (end == std::string::npos) end = t.size();
        std::string line = t.substr(start, end - start);
        // Files with Windows line ends leave a carriage return here that would defeat the exact
        // comparison.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        found = line == want;
        start = end + 1;
    }
    if (found) {
        out.push_back(
            {DIAG_OK, fmt::format("File letto da JTAlert presente, porta {}: {}", in.udp_port, *in.ini_path)});
    } else {
        out.push_back({DIAG_ERROR, fmt::format("Il file letto da JTAlert ha un'altra porta UDP: {}", *in.ini_path)});
    }
}

// Without a link there are no statistics worth showing, so one error ends the section. Otherwise
// sending, receiving and refused commands are reported independently: a send error does not hide
// the last message received.
void link_rows(const ChecklistInput& in, std::vector<DiagRow>& out) {
    if (!in.link) {
        out.push_back({DIAG_ERROR, "Collegamento UDP non attivo: controlla indirizzo e porta."});
        return;
    }
    const udp::LinkStats& s = in.stats;
    if (!s.last_error) {
        out.push_back({DIAG_OK, fmt::format("Messaggi inviati a {}:{}: {} (dalla porta {})", in.udp_host, in.udp_port,
                                            s.sent, in.local_port)});
    } else {
        out.push_back(
            {DIAG_ERROR, fmt::format("Invio a {}:{} non riuscito: {}", in.udp_host, in.udp_port, *s.last_error)});
    }
    if (!s.last_peer) {
        out.push_back({DIAG_INFO,
                       "Nessun messaggio ricevuto da JTAlert finora (normale finché non ci sono decodifiche da "
                       "colorare)."});
    } else {
        // Both times must come from the same clock: age 125 with a message at 120 gives 5 s ago. A
        // message stamped later than the snapshot shows 0.
        const double ago = std::max(0.0, in.age - s.last_peer->at);
        out.push_back({DIAG_OK, fmt::format("Ultimo messaggio ricevuto da \"{}\" (tipo {}) {:.0f} s fa; in tutto {}.",
                                            s.last_peer->id.empty() ? "?" : s.last_peer->id, s.last_peer->type, ago,
                                            s.received)});
    }
    if (s.refused_from) {
        out.push_back({DIAG_WARN, fmt::format("Comandi UDP ignorati da {}: KYB-WOM accetta comandi solo da {}.",
                                              *s.refused_from, in.accepted_senders)});
    }
}

void process_rows(const ChecklistInput& in, std::vector<DiagRow>& out) {
    std::vector<std::uint32_t> own;
    for (const auto& p : in.processes)
        if (is_own_copy(p)) own.push_back(p.pid);
    if (own.size() > 1) {
        std::vector<std::string> others;
        // The total includes this instance but the pids listed do not: with pids 100 and 200 and
        // own pid 100, the row says 2 copies and names only 200.
        for (std::uint32_t pid : own)
            if (pid != in.own_pid) others.push_back(std::to_string(pid));
        out.push_back({DIAG_WARN, fmt::format("Ci sono {} copie di KYB-WOM aperte (altre: pid {}): chiudile tutte e "
                                              "riapri KYB-WOM.",
                                              own.size(), fmt::join(others, ", "))});
    }
    for (const auto& p : in.processes) {
        // Whatever is neither JTAlert nor our copy gets a warning, so the caller must pass only
        // processes that matter to JTAlert, not the full list of the system. A wsjtx process with
        // an unknown path ends up here.
        if (is_jtalert(p) || is_own_copy(p)) continue;
        out.push_back({DIAG_WARN, fmt::format("È aperto anche {} (pid {}): JTAlert può agganciarsi a quello. Chiudilo, "
                                              "oppure dai a KYB-WOM una porta UDP diversa.",
                                              p.path.value_or(p.name), p.pid)});
    }
    // The forwarding rows below concern QSOs logged twice, which needs JTAlert running, so the
    // function stops here without it.
    if (std::none_of(in.processes.begin(), in.processes.end(), is_jtalert)) {
        out.push_back({DIAG_INFO, "JTAlert non è aperto: avvialo dopo KYB-WOM."});
        return;
    }
    out.push_back({DIAG_OK, "JTAlert è in esecuzione."});
    if (!in.fwd_enabled) return;
    if (!in.fwd_skip_jtalert) {
        out.push_back({DIAG_WARN, fmt::format("L'inoltro diretto dei QSO al logbook ({}:{}) è attivo insieme a "
                                              "JTAlert: i QSO arrivano due volte. In Impostazioni › Registro spunta "
                                              "\"Non inoltrare quando JTAlert è aperto\".",
                                              in.fwd_host, in.fwd_port)});
    } else {
        out.push_back({DIAG_INFO, "Inoltro diretto al logbook sospeso finché JTAlert è aperto (registra lui i QSO)."});
    }
}

}  // namespace

// No check stops the following ones, so a single copied list shows all the problems at once. The
// general settings come first, then identity, startup messages, the ini file, the link and the
// processes.
std::vector<DiagRow> checklist_rows(const ChecklistInput& in) {
    std::vector<DiagRow> out;
    if (!in.udp_enabled) out.push_back({DIAG_ERROR, "Il server UDP è spento: attivalo qui sopra."});
    if (!in.udp_jtalert) {
        out.push_back({DIAG_ERROR, "La \"Compatibilità JTAlert\" è spenta: attivala e riavvia KYB-WOM."});
    }
    if (util::trim(in.my_call).empty()) {
        out.push_back({DIAG_ERROR, "Manca il tuo nominativo (Impostazioni › Stazione)."});
    }
    identity_rows(in, out);
    if (in.jt_err) out.push_back({DIAG_ERROR, "All'avvio: " + *in.jt_err});
    // A status beginning with these words is not reported as an error. The test depends on the
    // exact wording, so changing that text where it is produced would add a false error row.
    if (!in.jtalert_status.empty() && in.jtalert_status.rfind("JTAlert può", 0) != 0) {
        out.push_back({DIAG_ERROR, in.jtalert_status});
    }
    ini_rows(in, out);
    link_rows(in, out);
    process_rows(in, out);
    return out;
}

std::string checklist_text(const std::vector<DiagRow>& rows) {
    std::string out = "KYB-WOM 1.0.19 - diagnostica JTAlert\n";
    // A level above 3 is limited to the last tag, which keeps the index inside the array.
    for (const DiagRow& r : rows) out += fmt::format("{} {}\n", COPY_TAGS[std::min<std::size_t>(r.level, 3)], r.text);
    return out;
}

}  // namespace kyb_wom::app

namespace kyb_wom::app {

// The order decides: a disabled server is reported as off whatever the link does, and an open link
// beats the remaining reasons. The error is left for a server that is enabled, not open, and
// neither in a screenshot run nor waiting for the host's address.
DiagRow udp_status_line(bool link_open, bool enabled, bool screenshot, bool looking_up, const std::string& host,
                        std::uint16_t port) {
    if (!enabled) return {DIAG_INFO, "Spento"};
    if (link_open) return {DIAG_OK, fmt::format("Attivo: invio a {}:{}", host, port)};
    if (screenshot) return {DIAG_INFO, "Non avviato (immagine di prova)"};
    if (looking_up) return {DIAG_WARN, fmt::format("Cerco l'indirizzo di {}…", util::trim(host))};
    return {DIAG_ERROR, "Non avviato: controlla indirizzo e porta"};
}

}  // namespace kyb_wom::app
