// The requests against stand-in servers of both dialects, over http and https.

#include <gtest/gtest.h>

#include <chrono>

#include "cloudlog/cloudlog.hpp"
#include "cloudlog/standin.hpp"

namespace kyb_wom::cloudlog {
namespace {

using testing::Dialect;
using testing::GOOD_KEY;
using testing::READ_KEY;
using testing::StandIn;
using testing::TestCertificate;

// Made on first use and shared by the tests in this file, because generating an RSA key takes
// time. It lives until the program ends, so the pointers handed to StandIn stay valid.
const TestCertificate& certificate() {
    static TestCertificate cert;
    return cert;
}

const std::string RECORD =
    "<CALL:5>QH2EV <QSO_DATE:8>20261226 <TIME_ON:6>210300 <BAND:3>20m <MODE:3>FT8 "
    "<STATION_CALLSIGN:5>Q1KMN <EOR>";

struct Server {
    Dialect dialect;
    bool tls;
};

class CloudlogRequests : public ::testing::TestWithParam<Server> {
protected:
    // A fatal failure here keeps the test body from running, so a missing openssl shows as such
    // and not as a row of connection errors. For https the certificate of this run is named in the
    // agent options, because no system store knows it.
    void SetUp() override {
        if (GetParam().tls) {
            ASSERT_TRUE(certificate().ok()) << "openssl is missing or failed";
        }
        set_agent_options({std::chrono::milliseconds(5000), GetParam().tls ? certificate().cert() : ""});
        server = std::make_unique<StandIn>(GetParam().dialect, GetParam().tls ? &certificate() : nullptr);
    }
    void TearDown() override { set_agent_options({}); }
    // The blanks and the trailing /index.php/ are there on purpose: each request made through this
    // configuration also checks that address and key are cleaned up before use.
    CloudlogConfig config(std::string key = GOOD_KEY) const {
        CloudlogConfig c;
        c.url = " " + server->url() + "/index.php/ ";
        c.key = " " + key + " ";
        c.station_id = "1";
        return c;
    }
    bool cloudlog() const { return GetParam().dialect == Dialect::Cloudlog; }
    std::unique_ptr<StandIn> server;
};

TEST_P(CloudlogRequests, AnUploadGoesOnceAndARepeatIsAlreadyThere) {
    CloudEvent first = upload_now(config(), RECORD, 17);
    EXPECT_EQ(first.qso, 17u);
    EXPECT_TRUE(first.ok) << first.text;
    EXPECT_EQ(first.text, "QSO inviato a Cloudlog");
    CloudEvent again = upload_now(config(), RECORD, 17);
    EXPECT_TRUE(again.ok) << again.text;
    EXPECT_EQ(again.text, "QSO già presente in Cloudlog");

    const auto seen = server->seen();
    // Two calls, two requests: nothing is sent twice behind the caller's back.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    // The configured address already ends in /index.php/, so this also shows that the part is not
    // doubled.
    EXPECT_EQ(seen[0].path, "/index.php/api/qso");
    EXPECT_EQ(seen[0].agent, "KYB-WOM/1.0.19");
    EXPECT_EQ(seen[0].content_type, "application/json");
    // Compared as a whole string, which fixes the order of the members too; the record holds no
    // character that needs escaping.
    EXPECT_EQ(seen[0].body, std::string("{\"key\":\"") + GOOD_KEY +
                                "\",\"station_profile_id\":\"1\",\"type\":\"adif\",\"string\":\"" + RECORD + "\"}");
}

TEST_P(CloudlogRequests, RefusedUploadsGiveTheirReasonInItalian) {
    // The two texts differ where the dialects do: in the wording for a wrong key, and in the
    // status for a record without a call, 401 against 400. The empty record gets status 200 with
    // an empty body, which must not pass for a success.
    struct Case {
        std::string record;
        std::string key;
        std::string station;
        std::string text_cloudlog;
        std::string text_wavelog;
    } cases[] = {
        {RECORD, "clwrongwrongwrong1", "1", "errore 401: missing api key", "errore 401: missing or wrong api key"},
        {RECORD, GOOD_KEY, "99", "errore 401: station id does not belong to the API key owner.",
         "errore 401: station id does not belong to the API key owner."},
        {"<CALL:5>QH2EV <STATION_CALLSIGN:5>Q9XYZ <EOR>", GOOD_KEY, "1",
         "errore 401: station callsign does not match station callsign in station profile.",
         "errore 401: station callsign does not match station callsign in station profile."},
        {"<STATION_CALLSIGN:5>Q1KMN <EOR>", GOOD_KEY, "1", "errore 401: QSO Call is empty.",
         "errore 400: QSO Call is empty."},
        {"", GOOD_KEY, "1", "risposta non valida da Cloudlog (HTTP 200)", "risposta non valida da Cloudlog (HTTP 200)"},
    };
    for (const Case& c : cases) {
        CloudlogConfig cfg = config(c.key);
        cfg.station_id = c.station;
        const CloudEvent e = upload_now(cfg, c.record, 3);
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.text, cloudlog() ? c.text_cloudlog : c.text_wavelog);
        // A refused upload still carries its QSO number, so the caller can tell which one failed.
        EXPECT_EQ(e.qso, 3u);
    }
}

TEST_P(CloudlogRequests, KeyTestAndProfiles) {
    CloudEvent rw = test_now(config());
    EXPECT_TRUE(rw.ok);
    EXPECT_EQ(rw.text, "Chiave valida (lettura e scrittura)");
    // A key with read rights only is valid, but the text has to warn, as this client also uploads.
    EXPECT_EQ(test_now(config(READ_KEY)).text, "Chiave valida (solo lettura!)");
    CloudEvent bad = test_now(config("clbadbadbadbad0000"));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.text, "Chiave non valida: Key Invalid - either not found or disabled");

    CloudEvent p = profiles_now(config());
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.text, "2 profili trovati");
    ASSERT_TRUE(p.profiles);
    EXPECT_EQ((*p.profiles)[0], (StationProfile{"1", "Casa à Roma", "Q1KMN", "JN61", true}));
    EXPECT_EQ((*p.profiles)[1], (StationProfile{"2", "Portatile {SOTA}", "Q1KMN/P", "JN62", false}));
    CloudEvent none = profiles_now(config("clbadbadbadbad0000"));
    EXPECT_FALSE(none.ok);
    // No profiles at all, rather than an empty list, tells a refusal from an account without
    // stations.
    EXPECT_FALSE(none.profiles);
    EXPECT_EQ(none.text, "Chiave non valida: missing or invalid api key");
    // The key test carries the key in the path itself, which is why addresses must not appear in
    // messages unmasked.
    EXPECT_EQ(server->seen()[0].path, std::string("/index.php/api/auth/") + GOOD_KEY);
}

TEST_P(CloudlogRequests, WorkedBeforeLookups) {
    struct Case {
        std::string call, band, slug;
        std::optional<std::uint8_t> remembered;
        // 2 means worked on this band, 1 worked but not on this band, 0 not worked. Q4NHJ is
        // logged on 40 m only, so asking for 20 m gives 1.
        std::uint8_t result;
        std::optional<std::uint8_t> method_cloudlog, method_wavelog;
    } cases[] = {
        {"QH2EV", "20m", "", std::nullopt, 2, std::nullopt, 1},
        {"Q4NHJ", "20m", "", std::nullopt, 1, std::nullopt, 1},
        {"Q7NEW", "20m", "", 3, 0, std::nullopt, 1},  // remembered 3 without a slug: 1 and 2 are asked
        {"QH2EV", "20m", "mio-log", 3, 2, 3, 3},
        {"Q4NHJ", "20m", "mio-log", 3, 1, 3, 3},  // not on 20 m, asked again without the band
        {"Q7NEW", "20m", "mio-log", 3, 0, 3, 3},
        {"Q7NEW", "20m", "mio-log", std::nullopt, 0, 3, 1},
    };
    for (const Case& c : cases) {
        const LookupAnswer a = lookup_now(config(), c.slug, c.call, c.band, "FT8", c.remembered);
        const auto method = cloudlog() ? c.method_cloudlog : c.method_wavelog;
        EXPECT_EQ(a.call, c.call);
        EXPECT_EQ(a.band, c.band);
        EXPECT_EQ(a.method, method) << c.call << " " << c.slug;
        // Without a method that works, the result must be NO_ANSWER and not 0, which would claim
        // that the station is new.
        if (method) {
            EXPECT_EQ(a.result, c.result) << c.call << " " << c.slug;
            EXPECT_FALSE(a.error);
        } else {
            EXPECT_EQ(a.result, NO_ANSWER);
            EXPECT_EQ(a.error,
                      "questo Cloudlog non risponde alle ricerche \"già collegato\" (serve Wavelog, una versione "
                      "recente di Cloudlog o lo slug del logbook pubblico)");
        }
    }
    // An unknown or empty public logbook answers nothing either way.
    for (const char* slug : {"sconosciuto", "vuoto"}) {
        // Method 3 is remembered but gets a 404 for both slugs. Wavelog can fall back to method 1,
        // while Cloudlog has nothing left to ask.
        const LookupAnswer a = lookup_now(config(), slug, "QH2EV", "20m", "FT8", 3);
        EXPECT_EQ(a.method, cloudlog() ? std::nullopt : std::optional<std::uint8_t>(1)) << slug;
    }
}

TEST_P(CloudlogRequests, AtMostFourUploadsRunAtOnceAndEveryOneReports) {
    // The delay makes uploads overlap in the server; without it they could finish too quickly for
    // the count to show anything.
    server->slow_uploads(std::chrono::milliseconds(30));
    auto [tx, rx] = util::channel<CloudEvent>();
    constexpr std::uint64_t N = 24;
    for (std::uint64_t i = 0; i < N; ++i)
        upload(config(), "<CALL:5>QH2EV <STATION_CALLSIGN:5>Q1KMN <N:2>" + std::to_string(10 + i) + " <EOR>", i, tx);
    // The test gives up its own sender, leaving those passed to the uploads.
    tx.reset();
    std::set<std::uint64_t> ids;
    for (std::uint64_t i = 0; i < N; ++i) {
        auto e = rx.recv_for(std::chrono::seconds(20));
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->ok) << e->text;
        ids.insert(*e->qso);
    }
    // A set drops repeats, so 24 entries out of 24 events mean that each upload reported exactly
    // once.
    EXPECT_EQ(ids.size(), N);
    EXPECT_LE(server->most_at_once(), 4);
    // The lower bound makes sure the uploads really run in parallel; strictly one at a time would
    // satisfy the upper bound alone.
    EXPECT_GE(server->most_at_once(), 2);
}

INSTANTIATE_TEST_SUITE_P(Dialects, CloudlogRequests,
                         ::testing::Values(Server{Dialect::Cloudlog, false}, Server{Dialect::Wavelog, false},
                                           Server{Dialect::Cloudlog, true}, Server{Dialect::Wavelog, true}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to differ; the four are CloudlogHttp,
                             // WavelogHttp, CloudlogHttps and WavelogHttps.
                             return std::string(info.param.dialect == Dialect::Cloudlog ? "Cloudlog" : "Wavelog") +
                                    (info.param.tls ? "Https" : "Http");
                         });

// Settings of blanks alone count as missing. Getting this text and not a connection error shows
// that the check comes before any connection is tried.
TEST(CloudlogRequest, NothingIsSentWithoutAddressOrKey) {
    CloudlogConfig c;
    c.url = "  ";
    c.key = GOOD_KEY;
    EXPECT_EQ(upload_now(c, RECORD, 1).text, MISSING_SETTINGS);
    c.url = "http://127.0.0.1:9";
    c.key = " ";
    EXPECT_EQ(test_now(c).text, MISSING_SETTINGS);
    EXPECT_EQ(profiles_now(c).text, MISSING_SETTINGS);
    EXPECT_EQ(lookup_now(c, "", "QH2EV", "20m", "FT8", std::nullopt).error, MISSING_SETTINGS);
}

TEST(CloudlogRequest, AnUntrustedCertificateIsRefused) {
    ASSERT_TRUE(certificate().ok());
    StandIn server(Dialect::Wavelog, &certificate());
    set_agent_options({});  // the system's trusted certificates only
    CloudlogConfig c;
    c.url = server.url();
    c.key = GOOD_KEY;
    const CloudEvent e = test_now(c);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.text, "Cloudlog non raggiungibile: certificato di 127.0.0.1 non valido");
    // The key travels in the path of this request, so the refusal has to come during the
    // handshake, before anything of the request is sent.
    EXPECT_TRUE(server.seen().empty());
}

}  // namespace
}  // namespace kyb_wom::cloudlog
