/*
 * Selects at compile time one of two sets of the same constants, so code using them needs no
 * platform check of its own. Both branches must define the same names with the same type: a name
 * added to one branch alone breaks the build on the other platform as soon as it is used there.
 */
#pragma once
// Texts that name the operator's own system: the Windows words on Windows, their equivalents elsewhere.

namespace kyb_wom::app {

#ifdef _WIN32
inline constexpr const char* SYSTEM_DEFAULT_DEVICE = "Predefinita di Windows";
// A file name, not a text for the operator, so it must not be translated; the branches differ only
// in the suffix.
inline constexpr const char* JT9_FILE = "jt9.exe";
inline constexpr const char* CLOCK_SYNC_BUTTON = "Sincronizza l'orologio di Windows";
inline constexpr const char* CLOCK_SYNC_HINT =
    "Windows chiede il permesso, poi rimette l'orologio con l'ora di Internet (vale per tutti i programmi)";
inline constexpr const char* CLOCK_SYNC_DONE = "Orologio di Windows sincronizzato: ricontrollo…";
// The {} is a placeholder filled in at run time; keep exactly one in both branches, so that the
// same formatting call suits either text.
inline constexpr const char* CLOCK_SYNC_FAILED = "Sincronizzazione di Windows non fatta: {}";
inline constexpr const char* CLOCK_SYNC_OTHERS = "sincronizza Windows";
inline constexpr const char* REMOTE_NETWORK_HINT =
    "La prima volta Windows può chiedere se consentire l'accesso alla rete: rispondi Consenti (reti private). "
    "Solo per la rete di casa.";
#else
inline constexpr const char* SYSTEM_DEFAULT_DEVICE = "Predefinita del sistema";
inline constexpr const char* JT9_FILE = "jt9";
inline constexpr const char* CLOCK_SYNC_BUTTON = "Sincronizza l'orologio del sistema";
inline constexpr const char* CLOCK_SYNC_HINT =
    "Il sistema chiede la password di amministratore, poi rimette l'orologio con l'ora di Internet (vale per "
    "tutti i programmi)";
inline constexpr const char* CLOCK_SYNC_DONE = "Orologio del sistema sincronizzato: ricontrollo…";
inline constexpr const char* CLOCK_SYNC_FAILED = "Sincronizzazione dell'orologio non fatta: {}";
inline constexpr const char* CLOCK_SYNC_OTHERS = "sincronizza l'orologio del sistema";
inline constexpr const char* REMOTE_NETWORK_HINT =
    "Se il PC ha un firewall attivo (ufw, firewalld), lascia passare la porta indicata sopra. Solo per la rete "
    "di casa.";
#endif

}  // namespace kyb_wom::app
