// HTTP through libcurl. Redirects are not left to libcurl: it re-sent a POST, key included, to plain http on
// another port after a 307. A redirect is followed only to the same host and port (or from http to https),
// with the same method and body.

#include "cloudlog/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>

#include "cloudlog/cloudlog.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cloudlog {

namespace {

// Sends a GET or POST and returns the status with the body, or a message in Italian when no usable
// answer came. exchange makes a new libcurl handle per hop, take_body gathers the reply into a
// Body, and failure_text words a failed transfer. When a reply redirects, target_of splits the new
// address and may_follow compares it with the current one before anything is sent there. The loop
// makes at most six requests, the first and MAX_REDIRECTS more. An HTTP error status such as 404
// is an answer and not a failure, so callers have to look at the status.
constexpr int MAX_REDIRECTS = 5;
constexpr const char* USER_AGENT = "KYB-WOM/1.0.19";

struct Target {
    std::string scheme;
    std::string host;
    long port = 0;
};

std::optional<Target> target_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart p, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(u.get(), p, &text, flags) != CURLUE_OK || !text) return std::nullopt;
        std::string s(text);
        curl_free(text);
        return s;
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    // Fills in the scheme's standard port when the address names none, so an https address with
    // and without :443 compares as equal.
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return Target{util::ascii_lower(*scheme), util::ascii_lower(*host), std::atol(port->c_str())};
}

// A step from https down to http fails both tests. From http to https, 80 to 443 and 8080 to 8080
// pass, but 8080 to 443 does not.
bool may_follow(const Target& from, const Target& to) {
    if (from.host != to.host) return false;
    if (from.scheme == to.scheme) return from.port == to.port;
    // From http to https: the same port, or the two standard ones.
    return from.scheme == "http" && to.scheme == "https" &&
           (from.port == to.port || (from.port == 80 && to.port == 443));
}

struct Body {
    std::string text;
    bool too_large = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the text stays within MAX_BODY. A returned count below n makes
    // libcurl stop with a write error, and too_large tells failure_text the real cause.
    if (body->text.size() + n > MAX_BODY) {
        body->too_large = true;
        return 0;  // ends the transfer
    }
    body->text.append(data, n);
    return n;
}

std::string failure_text(CURLcode code, const Body& body, const std::string& host, std::chrono::milliseconds limit) {
    if (body.too_large) return "risposta troppo grande (oltre 1 MiB)";
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return fmt::format("indirizzo {} non trovato", host);
        case CURLE_COULDNT_CONNECT:
            return fmt::format("{} rifiuta il collegamento", host);
        case CURLE_OPERATION_TIMEDOUT:
            // Rounded up to whole seconds: 1500 ms reads as 2 s, and 200 ms as 1 s instead of 0.
            return fmt::format("nessuna risposta da {} in {} s", host, (limit.count() + 999) / 1000);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return fmt::format("certificato di {} non valido", host);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return fmt::format("collegamento sicuro con {} non riuscito", host);
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
            return fmt::format("risposta di {} interrotta", host);
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "indirizzo di Cloudlog non valido (serve http:// o https://)";
        default:
            return fmt::format("errore di rete con {} (codice {})", host, static_cast<int>(code));
    }
}

// Requests start on several threads, and libcurl's global set-up must run once before the first
// handle is made.
void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

util::Result<Answer> exchange(const std::string& first_url, const std::optional<std::string>& body) {
    init_once();
    const AgentOptions options = agent_options();
    std::string url = first_url;
    auto here = target_of(url);
    if (!here || (here->scheme != "http" && here->scheme != "https"))
        return util::Err{"indirizzo di Cloudlog non valido (serve http:// o https://)"};
    for (int hop = 0; hop <= MAX_REDIRECTS; ++hop) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) return util::Err{"impossibile preparare la richiesta HTTP"};
        CURL* c = curl.get();
        Body got;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for time-outs, which do not suit a program with several
        // threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, USER_AGENT);
        // The limit holds for each hop, not for the whole exchange: at 15 s, a chain of six
        // requests may take up to 90 s.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
        // libcurl copies neither the header list nor the POST data, so both must live until
        // curl_easy_perform returns.
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
        // Without a body the request stays a GET; setting POSTFIELDS makes it a POST.
        if (body) {
            headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
        const CURLcode code = curl_easy_perform(c);
        if (code != CURLE_OK) return util::Err{failure_text(code, got, here->host, options.time_limit)};
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        // libcurl has already resolved a relative Location against the current URL. The string
        // belongs to the handle, so it is copied into url before this pass ends and frees it.
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (status < 300 || status >= 400 || !location) {
            // A body that is no valid text is treated as empty.
            if (!util::valid_utf8(got.text)) got.text.clear();
            return Answer{status, std::move(got.text)};
        }
        const auto next = target_of(location);
        if (!next || !may_follow(*here, *next))
            return util::Err{fmt::format("il server rimanda a {}: richiesta non inviata",
                                         next ? next->host : std::string("un indirizzo non valido"))};
        url = location;
        // The next redirect is measured against this address, so after a move to https there is no
        // way back to http.
        here = next;
    }
    return util::Err{"troppi rinvii dal server di Cloudlog"};
}

}  // namespace kyb_wom::cloudlog
