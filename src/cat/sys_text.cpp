#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "cat/tcp.hpp"

namespace kyb_wom::cat {

std::string system_text(int err) {
    static constexpr std::pair<int, const char*> TEXTS[] = {
        {ECONNREFUSED, "connessione rifiutata"},
        {ETIMEDOUT, "tempo scaduto"},
        {EHOSTUNREACH, "host non raggiungibile"},
        {ENETUNREACH, "rete non raggiungibile"},
        {ECONNRESET, "connessione interrotta dall'altro capo"},
        {ECONNABORTED, "connessione annullata"},
        {EPIPE, "connessione chiusa"},
        {EADDRNOTAVAIL, "indirizzo non disponibile"},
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
    return "errore di sistema " + std::to_string(err) + " (" + std::strerror(err) + ")";
}

}  // namespace kyb_wom::cat
