// flrig's HTTP client over libcurl. The transfer runs through the multi interface in short slices, so that
// the request's one time limit covers the connection too and a stop is seen between two slices.

#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>

#include "cat/flrig_link.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

// What `collect` and `post` share across the C callback, where only a plain pointer can be handed
// over. The handles and the header list last as long as the agent, while `body` and `too_long`
// belong to one request and are reset by `post`.
struct HttpAgent::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    bool too_long = false;
};

namespace {

// libcurl calls this once per piece of the answer, so the size check adds the piece to what is
// already held; a body of exactly `FLRIG_MAX_BODY` bytes still passes. A return value other than
// `n` makes libcurl stop with `CURLE_WRITE_ERROR`.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* impl = static_cast<HttpAgent::Impl*>(user);
    const std::size_t n = size * count;
    if (impl->body.size() + n > FLRIG_MAX_BODY) {
        impl->too_long = true;
        return 0;  // ends the transfer
    }
    impl->body.append(data, n);
    return n;
}

std::string curl_text(CURLcode code, const HttpAgent::Impl& impl) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_URL_MALFORMAT:
            return "nessuna connessione";
        case CURLE_OPERATION_TIMEDOUT:
            return "nessuna risposta entro 3 s";
        case CURLE_WRITE_ERROR:
            // `collect` causes this code itself when it refuses a piece; the flag it leaves behind
            // tells that case from other write errors.
            return impl.too_long ? "risposta troppo lunga" : "errore di scrittura della risposta";
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return "connessione interrotta";
        default:
            return fmt::format("richiesta HTTP non riuscita (codice {})", static_cast<int>(code));
    }
}

}  // namespace

HttpAgent::HttpAgent() : impl_(std::make_unique<Impl>()) {
    static std::once_flag once;
    // libcurl's global setup has to come before the first handle and is done once for the process,
    // however many agents are built.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl_->easy = curl_easy_init();
    impl_->multi = curl_multi_init();
    impl_->headers = curl_slist_append(nullptr, "Content-Type: text/xml");
}

// The easy handle goes first, because it still points to the header list and belongs outside the
// multi handle by now: `post` takes it out again on its way out.
HttpAgent::~HttpAgent() {
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    curl_slist_free_all(impl_->headers);
}

util::Result<std::string> HttpAgent::post(const std::string& url, const std::string& body, Clock::duration limit,
                                          Waiter& waiter) {
    Impl& m = *impl_;
    if (!m.easy || !m.multi || !m.headers) return util::Err{"client HTTP non disponibile"};
    // Rounded up, because libcurl reads a timeout of 0 as no such limit: 400 µs becomes 1 ms
    // instead of 0.
    const auto limit_ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    m.body.clear();
    m.too_long = false;
    CURL* e = m.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // libcurl stores this pointer without copying the text. That holds because the transfer begins
    // and ends inside this call, while the caller's `body` is alive.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m.headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &m);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_ms));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit_ms));
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // The radio program is ours to reach directly: a proxy from the environment must not carry the request.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);

    if (curl_multi_add_handle(m.multi, e) != CURLM_OK) return util::Err{"client HTTP non disponibile"};
    const auto deadline = Clock::now() + limit;
    std::optional<CURLcode> result;
    bool interrupted = false;
    for (;;) {
        int running = 0;
        curl_multi_perform(m.multi, &running);
        int queued = 0;
        // The message is only valid until the handle is removed, so the result code is copied out
        // here.
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &queued))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result = msg->data.result;
        if (result || running == 0) break;
        auto slice = waiter.slice(deadline);
        if (!slice) {
            interrupted = waiter.interrupted();
            break;
        }
        // Returns early when the connection has something to do; the slice is only the longest
        // wait before the waiter is asked again.
        curl_multi_poll(m.multi, nullptr, 0, static_cast<int>(slice->count()), nullptr);
    }
    // Done for every outcome: it breaks off a transfer that is still running and lets the next
    // `post` add the same handle again.
    curl_multi_remove_handle(m.multi, e);
    if (!result) return util::Err{interrupted ? "interrotto" : "nessuna risposta entro 3 s"};
    if (*result != CURLE_OK) return util::Err{curl_text(*result, m)};
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 || status < 200) return util::Err{fmt::format("stato HTTP {}", status)};
    return util::sanitize_utf8(m.body);
}

}  // namespace kyb_wom::cat
