// The four requests: what is sent, how each answer is judged, and the threads they run on.

#include <curl/curl.h>
#include <fmt/format.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "cloudlog/answers.hpp"
#include "cloudlog/cloudlog.hpp"
#include "cloudlog/http.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cloudlog {

namespace {

constexpr std::size_t MAX_UPLOADS = 4;
constexpr const char* NO_LOOKUPS =
    "questo Cloudlog non risponde alle ricerche \"già collegato\" (serve Wavelog, una versione recente di Cloudlog "
    "o lo slug del logbook pubblico)";
constexpr const char* UNREACHABLE = "Cloudlog non raggiungibile: {}";

// Guards current_options; both accessors work on whole copies, so no caller keeps a reference to
// the shared value.
std::mutex options_mutex;
AgentOptions current_options;

// A URL or key of blanks alone counts as missing. Each of the *_now functions tests this first and
// answers MISSING_SETTINGS without touching the network.
bool missing(const CloudlogConfig& c) { return util::trim(c.url).empty() || util::trim(c.key).empty(); }

// One JSON object without white space, every value a string.
std::string json_object(std::initializer_list<std::pair<const char*, std::string>> members) {
    // Only the values are escaped, so member names must be plain literals. For example {"type",
    // "adif"} and {"string", "a\b"} become {"type":"adif","string":"a\\b"}.
    std::string out = "{";
    for (const auto& [name, value] : members) {
        // More than the opening brace in the buffer means that a member has already been written.
        if (out.size() > 1) out += ',';
        out += '"';
        out += name;
        out += "\":\"";
        out += json_escape(value);
        out += '"';
    }
    return out + "}";
}

// Percent-encodes the key so that it stays one segment of a URL path. The key must not be empty:
// libcurl takes length 0 as "measure the string yourself", and a string_view need not end in a
// null. The callers rule that out beforehand. A failed conversion gives an empty string.
std::string escaped_path(std::string_view key) {
    char* e = curl_easy_escape(nullptr, key.data(), static_cast<int>(key.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

std::string invalid_answer(long status) { return fmt::format("risposta non valida da Cloudlog (HTTP {})", status); }

bool is_2xx(long status) { return status >= 200 && status < 300; }

// Accepts a count sent either as a JSON number or as text, so 3 and "3" both give 3. Text that
// std::stol rejects, by form or by range, counts as absent.
std::optional<long> number_of(const std::optional<nlohmann::json>& doc, std::string_view name) {
    const nlohmann::json* v = member(doc, name);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<long>();
    if (v->is_string()) {
        try {
            return std::stol(v->get<std::string>());
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Verdict of an upload answer: (accepted, text).
std::pair<bool, std::string> judge_upload(const Answer& a) {
    // Error statuses come first so that the server's own reason reaches the user; what is left
    // outside 2xx, such as a redirect status, gets the generic text.
    if (a.status >= 400) return {false, fmt::format("errore {}: {}", a.status, failure_reason(a.body))};
    if (!is_2xx(a.status)) return {false, invalid_answer(a.status)};
    const auto doc = answer_doc(a.body);
    const std::string status = util::ascii_lower(member_text(doc, "status").value_or(""));
    if (status == "failed" || status == "abort") return {false, failure_reason(a.body)};
    if (status != "created") return {false, invalid_answer(a.status)};
    // An absent count compares unequal to 0, so an answer with status "created" and no counts is a
    // success. An explicit zero in either count, or at least one ADIF error, sends it on to the
    // reason check.
    const bool not_imported = number_of(doc, "imported_count") == 0 || number_of(doc, "adif_count") == 0 ||
                              number_of(doc, "adif_errors").value_or(0) > 0;
    if (!not_imported) return {true, "QSO inviato a Cloudlog"};
    const std::string reason = failure_reason(a.body);
    // A duplicate is reported as accepted, because the QSO is already in the remote log and
    // sending it again would gain nothing.
    if (util::ascii_lower(reason).find("duplicate") != std::string::npos) return {true, "QSO già presente in Cloudlog"};
    return {false, fmt::format("QSO non importato: {}", reason)};
}

// A key-test or profile answer with an error status: (text) or none when the status is fine.
std::optional<std::string> refused(const Answer& a) {
    // 401 is taken out before the general error branch because it speaks about the key, while
    // other error statuses are shown as an unreachable service.
    if (a.status == 401) return fmt::format("Chiave non valida: {}", failure_reason(a.body));
    if (a.status >= 400) return fmt::format(fmt::runtime(UNREACHABLE), fmt::format("errore HTTP {}", a.status));
    if (!is_2xx(a.status)) return invalid_answer(a.status);
    return std::nullopt;
}

CloudEvent finished(CloudEvent e, const CloudlogConfig& c) {
    // The text may hold parts decoded from the answer, and decoding can bring back a key that was
    // written with other escapes in the raw body, hence this second pass after fetch.
    e.text = hide_key(std::move(e.text), c.key);
    return e;
}

// Worked-before answer of a private or public look-up: none when it says nothing either way.
std::optional<Worked> lookup_result(const Answer& a) {
    if (a.status >= 300) return std::nullopt;
    const auto doc = answer_doc(a.body);
    const auto worked = truthy(member(doc, "call_worked"));
    const auto on_band = truthy(member(doc, "call_worked_band"));
    // The band flag decides when it is present. With call_worked true and call_worked_band false
    // the result is OTHER_BAND; without a band flag, a worked call is also OTHER_BAND, since this
    // band is not confirmed.
    if (on_band == true) return THIS_BAND;
    if (on_band == false) return worked == true ? OTHER_BAND : NOT_WORKED;
    if (worked) return *worked ? OTHER_BAND : NOT_WORKED;
    return std::nullopt;
}

// Gives the server's "result" text, or none when the status or the body offers no such answer;
// lookup_now then treats the method as unsupported.
std::optional<std::string> logbook_check(const Answer& a) {
    if (a.status >= 300) return std::nullopt;
    return member_text(answer_doc(a.body), "result");
}

// One exchange whose answer and failure text no longer carry the key in any form, before anything reads them.
util::Result<Answer> fetch(const std::string& url, const std::optional<std::string>& body, std::string_view key) {
    auto a = exchange(url, body);
    if (!a) return util::Err{hide_key(a.error(), key)};
    a->body = hide_key(std::move(a->body), key);
    return a;
}

// Runs the job on a detached thread. Nobody joins it, so the job must own all it uses. When the
// system refuses a thread, on_failure runs at once on the caller's thread.
void spawn(std::function<void()> job, const std::function<void()>& on_failure) {
    try {
        std::thread(std::move(job)).detach();
    } catch (const std::system_error&) {
        on_failure();
    }
}

// Uploads wait here in order; at most four threads work the queue.
struct UploadQueue {
    struct Job {
        std::function<void()> run;
        std::function<void()> fail;
    };
    std::mutex mutex;
    std::deque<Job> jobs;
    // Threads running or about to start. It is raised before the thread exists, so simultaneous
    // calls of add cannot exceed MAX_UPLOADS.
    std::size_t workers = 0;

    void add(Job job) {
        std::unique_lock lock(mutex);
        jobs.push_back(std::move(job));
        // With all workers taken the job simply waits: a worker leaves only after it has seen the
        // queue empty.
        if (workers >= MAX_UPLOADS) return;
        ++workers;
        // The lock must be released first: if no thread can start, gave_up runs inside this very
        // call and takes the same non-recursive mutex.
        lock.unlock();
        spawn([this] { work(); }, [this] { gave_up(); });
    }
    void work() {
        for (;;) {
            Job job;
            {
                std::lock_guard lock(mutex);
                // The empty test and the decrement share one lock. Otherwise add could count a
                // worker that is just leaving, start none, and strand the new job.
                if (jobs.empty()) {
                    --workers;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, so that a slow upload holds up neither add nor the other
            // workers.
            job.run();
        }
    }
    // No thread could be made: when none is left to serve the queue, every waiting upload fails.
    void gave_up() {
        std::deque<Job> failed;
        {
            std::lock_guard lock(mutex);
            --workers;
            // Takes back the count made in add. If 2 workers were counted, 1 remains and will
            // reach the waiting jobs; if this was the only one, all waiting jobs are taken out and
            // failed after the lock is released.
            if (workers == 0) failed.swap(jobs);
        }
        for (Job& j : failed) j.fail();
    }
};

UploadQueue& uploads() {
    static auto* q = new UploadQueue;  // outlives every detached worker
    return *q;
}

const char* THREAD_FAILED = "impossibile avviare la richiesta a Cloudlog (risorse del sistema esaurite)";

}  // namespace

void set_agent_options(AgentOptions options) {
    std::lock_guard lock(options_mutex);
    current_options = std::move(options);
}

AgentOptions agent_options() {
    std::lock_guard lock(options_mutex);
    return current_options;
}

// Reduces a typed address to the root to which callers append "/index.php/api/...". Trailing
// slashes go first, so that an ending "/index.php/" is also recognised and not doubled later.
std::string base(std::string_view address) {
    std::string s = util::trim(address);
    while (!s.empty() && s.back() == '/') s.pop_back();
    if (s.empty()) return "https://";
    if (s.size() > 9 && s.ends_with("/index.php")) s.erase(s.size() - 10);
    // The scheme is recognised in any letter case and written in lower case.
    const std::string head = util::ascii_lower(s.substr(0, 8));
    if (head.starts_with("http://")) return "http://" + s.substr(7);
    if (head.starts_with("https://")) return "https://" + s.substr(8);
    // An address typed without either scheme gets HTTPS.
    return "https://" + s;
}

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes of UTF-8 sequences are negative and would pass the test for
        // control characters below; as unsigned values they are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 32) {
                    out += fmt::format("\\u{:04x}", c);
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

std::string hide_key(std::string text, std::string_view key) {
    // Requests carry the trimmed key, so that is the form to look for.
    const std::string k = util::trim(key);
    if (k.empty()) return text;
    // The escaped forms go before the plain one. For a key ending in a backslash, the JSON form
    // contains the plain key, and replacing that first would leave a stray backslash behind the
    // stars.
    for (const std::string& form : {escaped_path(k), json_escape(k), k}) {
        if (form.empty()) continue;
        // The search resumes after the three stars, so a key that itself consists of stars cannot
        // match its own replacement forever.
        for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 3))
            text.replace(at, form.size(), "***");
    }
    return text;
}

CloudEvent upload_now(const CloudlogConfig& c, const std::string& record, std::uint64_t entry_id) {
    CloudEvent e;
    // Set before any return, so that a failure can also be matched to its log entry.
    e.qso = entry_id;
    if (missing(c)) {
        e.text = MISSING_SETTINGS;
        return e;
    }
    const std::string body = json_object({{"key", util::trim(c.key)},
                                          {"station_profile_id", util::trim(c.station_id)},
                                          {"type", "adif"},
                                          {"string", record}});
    auto answer = fetch(base(c.url) + "/index.php/api/qso", body, c.key);
    if (!answer) {
        e.text = answer.error();
    } else {
        std::tie(e.ok, e.text) = judge_upload(*answer);
    }
    return finished(std::move(e), c);
}

// Tries the lookup methods in turn until one gives a verdict and returns its number in out.method;
// passed back as `method`, that number is tried first next time. A failed exchange ends the search
// at once, while an answer without a verdict moves on to the next method.
LookupAnswer lookup_now(const CloudlogConfig& c, const std::string& slug, const std::string& call,
                        const std::string& band, const std::string& mode, std::optional<std::uint8_t> method) {
    LookupAnswer out{call, band, std::nullopt, std::nullopt, NO_ANSWER};
    if (missing(c)) {
        out.error = MISSING_SETTINGS;
        return out;
    }
    std::vector<std::uint8_t> order = {1, 2, 3};
    // Method 2 turns the order into 2, 1, 3. A value outside 1 to 3 is ignored, which also
    // guarantees that the find below succeeds.
    if (method && *method >= 1 && *method <= 3) {
        order.erase(std::find(order.begin(), order.end(), *method));
        order.insert(order.begin(), *method);
    }
    const std::string key = util::trim(c.key);
    const std::string root = base(c.url) + "/index.php/api/";
    const std::string slug_t = util::trim(slug);
    for (std::uint8_t m : order) {
        std::optional<Worked> result;
        if (m == 1 || m == 2) {
            auto a = fetch(root + (m == 1 ? "private_lookup" : "lookup"),
                           json_object({{"key", key}, {"callsign", call}, {"band", band}, {"mode", mode}}), key);
            if (!a) {
                out.error = a.error();
                return out;
            }
            result = lookup_result(*a);
        } else {
            // The third method needs the public slug and is skipped without one.
            if (slug_t.empty()) continue;
            auto a = fetch(
                root + "logbook_check_callsign",
                json_object({{"key", key}, {"logbook_public_slug", slug_t}, {"callsign", call}, {"band", band}}), key);
            if (!a) {
                out.error = a.error();
                return out;
            }
            if (auto found = logbook_check(*a)) {
                result = util::ascii_lower(*found) == "found" ? THIS_BAND : NOT_WORKED;
                // Not on this band: the same question without a band searches them all.
                if (*result == NOT_WORKED) {
                    auto any =
                        fetch(root + "logbook_check_callsign",
                              json_object({{"key", key}, {"logbook_public_slug", slug_t}, {"callsign", call}}), key);
                    if (!any) {
                        out.error = any.error();
                        return out;
                    }
                    const auto elsewhere = logbook_check(*any);
                    // If the second answer is unusable, the result stays NOT_WORKED from the
                    // first.
                    if (elsewhere && util::ascii_lower(*elsewhere) == "found") result = OTHER_BAND;
                }
            }
        }
        if (result) {
            out.method = m;
            out.result = *result;
            return out;
        }
    }
    out.error = NO_LOOKUPS;
    return out;
}

CloudEvent test_now(const CloudlogConfig& c) {
    CloudEvent e;
    if (missing(c)) {
        e.text = MISSING_SETTINGS;
        return e;
    }
    auto a = fetch(base(c.url) + "/index.php/api/auth/" + escaped_path(util::trim(c.key)), std::nullopt, c.key);
    if (!a) {
        e.text = fmt::format(fmt::runtime(UNREACHABLE), a.error());
    } else if (auto no = refused(*a)) {
        e.text = *no;
    } else if (a->body.find("<auth>") == std::string::npos) {
        e.text = invalid_answer(a->status);
    } else if (util::ascii_lower(xml_text(a->body, "status").value_or("")) == "valid") {
        // Anything but "rw", a missing element included, is shown as read only; the key still
        // counts as valid.
        const bool rw = util::ascii_lower(xml_text(a->body, "rights").value_or("")) == "rw";
        e.text = fmt::format("Chiave valida ({})", rw ? "lettura e scrittura" : "solo lettura!");
        e.ok = true;
    } else {
        e.text = fmt::format("Chiave non valida: {}", failure_reason(a->body));
    }
    return finished(std::move(e), c);
}

CloudEvent profiles_now(const CloudlogConfig& c) {
    CloudEvent e;
    if (missing(c)) {
        e.text = MISSING_SETTINGS;
        return e;
    }
    auto a = fetch(base(c.url) + "/index.php/api/station_info/" + escaped_path(util::trim(c.key)), std::nullopt, c.key);
    if (!a) {
        e.text = fmt::format(fmt::runtime(UNREACHABLE), a.error());
    } else if (auto no = refused(*a)) {
        e.text = *no;
    } else if (auto list = parse_profiles(a->body); !list) {
        e.text = invalid_answer(a->status);
    } else if (list->empty()) {
        e.text = "Nessun profilo stazione in questo Cloudlog";
    } else {
        // The size must be read before the list is moved into the event.
        e.text = fmt::format("{} profili trovati", list->size());
        e.profiles = std::move(*list);
        e.ok = true;
    }
    return finished(std::move(e), c);
}

void upload(CloudlogConfig c, std::string record, std::uint64_t entry_id, EventSender events) {
    // The run and fail callbacks share one set of arguments, because only one of them is called
    // for a job.
    auto shared = std::make_shared<std::tuple<CloudlogConfig, std::string, EventSender>>(
        std::move(c), std::move(record), std::move(events));
    uploads().add({[shared, entry_id] {
                       auto& [cfg, rec, tx] = *shared;
                       tx.send(upload_now(cfg, rec, entry_id));
                   },
                   [shared, entry_id] {
                       CloudEvent e;
                       e.qso = entry_id;
                       e.text = THREAD_FAILED;
                       std::get<2>(*shared).send(std::move(e));
                   }});
}

void lookup(CloudlogConfig c, std::string slug, std::string call, std::string band, std::string mode,
            std::optional<std::uint8_t> method, EventSender events) {
    auto fail = [events, call, band] {
        CloudEvent e;
        e.lookup = LookupAnswer{call, band, THREAD_FAILED, std::nullopt, NO_ANSWER};
        events.send(std::move(e));
    };
    // Look-ups get their own thread at once and do not wait in the upload queue. Call and band are
    // copied, not moved, and come back in the event, so the receiver can tell which question it
    // answers.
    spawn(
        [c = std::move(c), slug = std::move(slug), call, band, mode = std::move(mode), method, events] {
            CloudEvent e;
            e.lookup = lookup_now(c, slug, call, band, mode, method);
            // True whenever a verdict came back, NOT_WORKED included.
            e.ok = !e.lookup->error;
            events.send(std::move(e));
        },
        fail);
}

void test(CloudlogConfig c, EventSender events) {
    // Both callbacks hold copies, since the thread can outlive this call; either way one event
    // reports the outcome.
    spawn([c, events] { events.send(test_now(c)); },
          [events] {
              CloudEvent e;
              e.text = THREAD_FAILED;
              events.send(std::move(e));
          });
}

void load_profiles(CloudlogConfig c, EventSender events) {
    spawn([c, events] { events.send(profiles_now(c)); },
          [events] {
              CloudEvent e;
              e.text = THREAD_FAILED;
              events.send(std::move(e));
          });
}

}  // namespace kyb_wom::cloudlog
