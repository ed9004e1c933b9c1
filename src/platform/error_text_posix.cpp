/*
 * Words getaddrinfo failures from a table of their own, passing system errors to errno_text and
 * unlisted codes to gai_strerror.
 */
#include <netdb.h>

#include <cerrno>
#include <utility>

#include "platform/error_text.hpp"

namespace kyb_wom::platform {

std::string lookup_text(int code) {
    static constexpr std::pair<int, const char*> TEXTS[] = {
        {EAI_NONAME, "nome sconosciuto (controlla l'indirizzo)"},
        {EAI_AGAIN, "nome non risolto per ora (rete o DNS non raggiungibili)"},
        {EAI_FAIL, "il server DNS non risponde"},
#ifdef EAI_NODATA
        {EAI_NODATA, "il nome non ha indirizzi"},
#endif
        {EAI_FAMILY, "tipo di indirizzo non supportato"},
        {EAI_SERVICE, "porta non valida"},
        {EAI_MEMORY, "memoria esaurita"},
    };
    // EAI_SYSTEM only says that the reason is in errno, so call this right after the failed
    // lookup, before anything else changes errno.
    if (code == EAI_SYSTEM) return errno_text(errno);
    for (const auto& [c, text] : TEXTS)
        if (c == code) return text;
    return "errore di risoluzione " + std::to_string(code) + " (" + gai_strerror(code) + ")";
}

}  // namespace kyb_wom::platform
