/*
 * Looks an errno value up in a fixed table of Italian texts and, when it is not listed, builds a
 * message from its number and strerror's text.
 */
#include "platform/error_text.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kyb_wom::platform {

std::string errno_text(int err) {
    // Scanned from the top, and the first match wins, so codes that share a number do no harm. On
    // Linux EAGAIN equals EWOULDBLOCK and therefore reads "dispositivo occupato" without a row of
    // its own.
    static constexpr std::pair<int, const char*> TEXTS[] = {
        {ECONNREFUSED, "connessione rifiutata"},
        {ETIMEDOUT, "tempo scaduto"},
        {EHOSTUNREACH, "host non raggiungibile"},
        {ENETUNREACH, "rete non raggiungibile"},
        {ENETDOWN, "rete non attiva"},
        {ECONNRESET, "connessione interrotta dall'altro capo"},
        {ECONNABORTED, "connessione annullata"},
        {EPIPE, "connessione chiusa"},
        {EADDRINUSE, "indirizzo già in uso"},
        {EADDRNOTAVAIL, "indirizzo non disponibile"},
        {EAFNOSUPPORT, "tipo di indirizzo non supportato"},
        {EMSGSIZE, "messaggio troppo lungo"},
        {ENOENT, "file o dispositivo inesistente"},
        {ENODEV, "dispositivo inesistente"},
        {ENXIO, "dispositivo non presente"},
        {EACCES, "permesso negato"},
        {EPERM, "operazione non permessa"},
        {EBUSY, "dispositivo occupato"},
        {EWOULDBLOCK, "dispositivo occupato"},
        {EIO, "errore di ingresso/uscita"},
        {ENOTTY, "non è una porta seriale"},
        {EMFILE, "troppi file aperti"},
        {ENFILE, "troppi file aperti nel sistema"},
        {ENOMEM, "memoria esaurita"},
        {EINVAL, "argomento non valido"},
    };
    for (const auto& [code, text] : TEXTS)
        if (code == err) return text;
    // ENOSPC, 28 on Linux, has no row and gives "errore di sistema 28 (...)" with the system's own
    // words in the brackets.
    return "errore di sistema " + std::to_string(err) + " (" + std::strerror(err) + ")";
}

}  // namespace kyb_wom::platform
