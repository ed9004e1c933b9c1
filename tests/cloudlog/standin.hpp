/*
 * Runs an httplib server on a free loopback port in its own thread, with handlers that imitate the
 * API calls a logbook client makes. The handlers record the request first and then answer by
 * dialect, key and request content; uploads go through qso(), which also remembers the records it
 * has taken so that a repeat is reported as a duplicate. Handlers can run at the same time, so the
 * recorded requests and records share one mutex and the counters are atomic. A TestCertificate,
 * when given, turns the server into an https one.
 */
#pragma once
// Stand-in logbook servers on loopback, over http or https, answering in the shapes of Cloudlog 2.8.16 and of
// Wavelog's API controller. They keep every request they get, for checks of what was sent.

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.hpp"

namespace kyb_wom::testing {

// Both keys pass good(); they differ in the rights that the auth route reports, "rw" for this one
// and "r" for READ_KEY.
inline constexpr const char* GOOD_KEY = "cl5f3c1e2d4b6a8901";
inline constexpr const char* READ_KEY = "cl00aa11bb22cc33dd";

// The dialects differ in which lookups they answer, in some failure statuses and texts, and in the
// shape of the upload answer.
enum class Dialect { Cloudlog, Wavelog };

struct Seen {
    std::string method, path, body, agent, content_type;
};

// A certificate for 127.0.0.1 made by openssl for this run.
class TestCertificate {
public:
    TestCertificate() : dir_("kyb-cert") {
        // Clients check an IP address against subjectAltName, so the common name alone would not
        // do. The certificate is self-signed and can therefore be given to a client as its own
        // trust anchor, and -nodes leaves the key without a passphrase so the server can load it
        // unattended.
        const std::string cmd =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            key() + " -out " + cert() + " >/dev/null 2>&1";
        // The command's output is discarded, so the exit status is the only sign; it is also
        // non-zero when openssl is not installed.
        ok_ = std::system(cmd.c_str()) == 0;
    }
    bool ok() const { return ok_; }
    std::string cert() const { return (dir_ / "cert.pem").string(); }
    std::string key() const { return (dir_ / "key.pem").string(); }

private:
    ScratchDir dir_;
    bool ok_ = false;
};

class StandIn {
public:
    // The order matters: routes are in place before the first request can come, and binding before
    // the thread starts makes the port known at once. The constructor returns only when the server
    // is running, so a test can connect straight away. The certificate is used only in here.
    StandIn(Dialect dialect, const TestCertificate* tls = nullptr) : dialect_(dialect) {
        if (tls) {
            server_ = std::make_unique<httplib::SSLServer>(tls->cert().c_str(), tls->key().c_str());
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        routes();
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        scheme_ = tls ? "https" : "http";
    }
    // stop() makes listen_after_bind return, without which the join would wait forever.
    ~StandIn() {
        server_->stop();
        thread_.join();
    }
    std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    // Returns a copy taken under the lock, so a test can go through it while handlers add more.
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // How many requests were being answered at the same time, at most.
    int most_at_once() const { return most_; }
    // Set this before the first upload: the handlers read the value without a lock.
    void slow_uploads(std::chrono::milliseconds d) { upload_delay_ = d; }
    // Lets a test add routes of its own; requests to those are not recorded unless the handler
    // does it.
    httplib::Server& server() { return *server_; }

private:
    // The text in before is put in front of the JSON to imitate a server that prints notices into
    // its answers.
    static void json(httplib::Response& res, int status, const nlohmann::json& body, const std::string& before = "") {
        res.status = status;
        res.set_content(before + body.dump(), "application/json");
    }
    bool good(const std::string& key) const { return key == GOOD_KEY || key == READ_KEY; }

    // Called first in the handlers, so refused requests are recorded as well.
    void note(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        seen_.push_back(
            {req.method, req.path, req.body, req.get_header_value("User-Agent"), req.get_header_value("Content-Type")});
    }

    void routes() {
        auto& s = *server_;
        s.Get(R"(/index.php/api/auth/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            const std::string key = req.matches[1];
            if (good(key)) {
                res.set_content(std::string("<auth><status>Valid</status><rights>") + (key == GOOD_KEY ? "rw" : "r") +
                                    "</rights></auth>",
                                "text/xml");
            } else {
                // A wrong key gets no error status here, so the client has to read the verdict
                // from the body.
                res.set_content("<auth><message>Key Invalid - either not found or disabled</message></auth>",
                                "text/xml");
            }
        });
        s.Get(R"(/index.php/api/station_info/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            if (!good(req.matches[1])) {
                json(res, 401, {{"status", "failed"}, {"reason", "missing or invalid api key"}});
                return;
            }
            // Mixed on purpose: an escaped letter, lower-case callsign and locator, braces inside
            // a name, and null for an inactive station. The client has to even these out.
            res.set_content(
                R"([{"station_id":"1","station_profile_name":"Casa \u00e0 Roma","station_gridsquare":"jn61",)"
                R"("station_callsign":"q1kmn","station_active":"1"},{"station_id":"2","station_profile_name":)"
                R"("Portatile {SOTA}","station_gridsquare":"JN62","station_callsign":"Q1KMN/P","station_active":null}])",
                "application/json");
        });
        s.Post("/index.php/api/logbook_check_callsign", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            // The last argument turns exceptions off, so a malformed body gives a discarded value
            // that can be tested.
            auto in = nlohmann::json::parse(req.body, nullptr, false);
            if (in.is_discarded() || !in.contains("logbook_public_slug") || !in.contains("callsign")) {
                json(res, 401, {{"status", "failed"}, {"reason", "missing fields"}});
                return;
            }
            const std::string slug = in["logbook_public_slug"];
            if (slug == "sconosciuto") {
                json(res, 404, {{"status", "failed"}, {"reason", "logbook not found"}});
                return;
            }
            if (slug == "vuoto") {
                json(res, 404, {{"status", "failed"}, {"reason", "Empty Logbook"}});
                return;
            }
            const std::string call = in["callsign"];
            // No band means any band: Q4NHJ is not found on 20m, but it is when asked again
            // without a band.
            const std::string band = in.contains("band") ? in["band"].get<std::string>() : "";
            const bool found = (call == "QH2EV" && (band == "20m" || band.empty())) ||
                               (call == "Q4NHJ" && (band == "40m" || band.empty()));
            json(res, 201, {{"callsign", call}, {"result", found ? "Found" : "Not Found"}});
        });
        s.Post("/index.php/api/private_lookup", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            // This dialect has no such call and sends an HTML page, from which the client must
            // conclude that it has to try another way.
            if (dialect_ == Dialect::Cloudlog) {
                res.status = 404;
                res.set_content("<html><body><h1>404 Page Not Found</h1></body></html>", "text/html");
                return;
            }
            auto in = nlohmann::json::parse(req.body, nullptr, false);
            if (in.is_discarded() || !good(in.value("key", ""))) {
                json(res, 401, {{"status", "failed"}, {"reason", "missing or wrong api key"}});
                return;
            }
            const std::string call = in.value("callsign", "");
            const bool worked = call == "QH2EV" || call == "Q4NHJ";
            // The band in the request is not looked at. QH2EV counts as worked on it and Q4NHJ
            // only elsewhere, which fits lookups for 20m.
            const bool on_band = call == "QH2EV";
            res.set_content(
                nlohmann::json{
                    {"callsign", call}, {"dxcc", "Italia"}, {"call_worked", worked}, {"call_worked_band", on_band}}
                    .dump(4),
                "application/json");
        });
        s.Post("/index.php/api/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            if (dialect_ == Dialect::Cloudlog) {
                // A page with a success status: the client must look at the body, since the status
                // alone says nothing.
                res.set_content("<html><body>Cloudlog</body></html>", "text/html");
            } else {
                // Says worked before for whatever call is asked, so a client that relied on this
                // instead of private_lookup would get Q7NEW wrong.
                json(res, 200, {{"callsign", "X"}, {"workedBefore", true}});
            }
        });
        s.Post("/index.php/api/qso", [this](const httplib::Request& req, httplib::Response& res) { qso(req, res); });
    }

    // The checks run in a fixed order: JSON, key, type and record, station, station callsign,
    // call, duplicate. The first that fails decides the answer, so a test for a later one must
    // satisfy those before it.
    void qso(const httplib::Request& req, httplib::Response& res) {
        note(req);
        const int now = ++running_;
        // Raises the maximum without a lock. A failed exchange reloads m: with now at 3 and m at
        // 2, if another thread stores 4 meanwhile, m becomes 4 and the loop ends with 4 kept.
        for (int m = most_; now > m && !most_.compare_exchange_weak(m, now);) {
        }
        // The wait lies between counting up and counting down, so overlapping uploads show in
        // running_.
        if (upload_delay_.count() > 0) std::this_thread::sleep_for(upload_delay_);
        --running_;
        const bool cl = dialect_ == Dialect::Cloudlog;
        auto in = nlohmann::json::parse(req.body, nullptr, false);
        if (in.is_discarded()) {
            if (cl) {
                json(res, 401, {{"status", "failed"}, {"reason", "missing api key"}});
            } else {
                // A failure under status 200: only the status member in the body gives it away.
                json(res, 200, {{"status", "failed"}, {"reason", "wrong JSON"}});
            }
            return;
        }
        if (!good(in.value("key", ""))) {
            json(res, 401, {{"status", "failed"}, {"reason", cl ? "missing api key" : "missing or wrong api key"}});
            return;
        }
        const std::string type = in.value("type", "");
        const std::string record = in.value("string", "");
        if (type != "adif" || record.empty()) {
            res.status = 200;  // nothing to do: an empty answer
            return;
        }
        if (in.value("station_profile_id", "") != "1") {
            json(res, 401, {{"status", "failed"}, {"reason", "station id does not belong to the API key owner."}});
            return;
        }
        // The blank after the callsign is part of the search, so the field must be followed by one
        // to match.
        if (record.find("<STATION_CALLSIGN:5>Q1KMN ") == std::string::npos) {
            json(res, 401,
                 {{"status", "failed"},
                  {"reason", "station callsign does not match station callsign in station profile."}});
            return;
        }
        if (record.find("<CALL:") == std::string::npos) {
            // The same cause in two shapes: a reason member with 401, or a list of messages with
            // 400 and "abort".
            if (cl) {
                json(res, 401, {{"status", "failed"}, {"reason", "QSO Call is empty."}});
            } else {
                json(
                    res, 400,
                    {{"status", "abort"}, {"adif_count", 0}, {"adif_errors", 1}, {"messages", {"QSO Call is empty."}}});
            }
            return;
        }
        bool duplicate;
        {
            std::lock_guard lock(mutex_);
            // insert() looks and stores in one step under the lock, so two equal uploads at the
            // same time cannot both count as new.
            duplicate = !records_.insert(qso_key(record)).second;
        }
        if (cl) {
            const std::string notice =
                "<br />\n<b>Notice</b>:  Undefined index: station_profile in <b>/var/www/api.php</b> on line "
                "<b>61</b><br />\n";
            // A duplicate also gets 201 and "created"; only the count of 0 and the message tell it
            // apart. The notice in front means the body as a whole is not valid JSON.
            json(res, 201,
                 {{"status", "created"},
                  {"type", "adif"},
                  {"string", record},
                  {"imported_count", duplicate ? 0 : 1},
                  {"messages", duplicate ? nlohmann::json::array({"Date/Time: 2026-12-26 21:03 Duplicate<br>"})
                                         : nlohmann::json::array()}},
                 notice);
        } else {
            // Here a new record comes with an empty message in the list, which the client must not
            // take for a problem.
            json(res, 201,
                 {{"status", "created"},
                  {"type", "adif"},
                  {"string", record},
                  {"adif_count", duplicate ? 0 : 1},
                  {"adif_errors", duplicate ? 1 : 0},
                  {"messages", {duplicate ? "Duplicate for QH2EV" : ""}}});
        }
    }

    // A QSO is the same QSO when call, date, time and band agree, as logbooks check it.
    static std::string qso_key(const std::string& record) {
        // Each field is copied from its tag up to the next blank, or to the end of the record, and
        // a missing one becomes "-". A record with only <CALL:5>QH2EV gives "<CALL:5>QH2EV---", so
        // fields outside these four do not make it a new QSO.
        std::string key;
        for (const char* name : {"<CALL:", "<QSO_DATE:", "<TIME_ON:", "<BAND:"}) {
            const auto at = record.find(name);
            key += at == std::string::npos ? "-" : record.substr(at, record.find(' ', at) - at);
        }
        return key;
    }

    Dialect dialect_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::string scheme_;
    // Guards seen_ and records_; mutable so that the const seen() can lock it.
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::set<std::string> records_;
    std::atomic<int> running_{0};
    // Only qso() updates this, so lookups and key tests do not count.
    std::atomic<int> most_{0};
    std::chrono::milliseconds upload_delay_{0};
};

}  // namespace kyb_wom::testing
