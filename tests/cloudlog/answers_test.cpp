/*
 * Checks how settings and server answers are turned into usable values, with no network involved:
 * tables of inputs and expected outputs feed the functions directly. answer_doc picks the JSON out
 * of a body, member looks up a value in it and truthy turns that into yes, no or absent, so the
 * tests chain the calls in that order. failure_reason and parse_profiles take the raw body
 * themselves.
 */
#include "cloudlog/answers.hpp"

#include <gtest/gtest.h>

#include "cloudlog/cloudlog.hpp"

namespace kyb_wom::cloudlog {
namespace {

TEST(CloudlogBase, AddressesAsTyped) {
    const std::pair<const char*, const char*> cases[] = {
        {"  log.example.org/  ", "https://log.example.org"},
        {"http://log.example.org/index.php/", "http://log.example.org"},
        {"https://log.example.org/cloudlog//", "https://log.example.org/cloudlog"},
        {"HTTPS://Log.example.org", "https://Log.example.org"},
        {"Http://log.example.org:8086", "http://log.example.org:8086"},
        {"", "https://"},
        {"/index.php", "https://"},
        {"ftp://log.example.org", "https://ftp://log.example.org"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(base(in), out) << in;
}

TEST(CloudlogJson, EscapeAndTheKeyHidden) {
    EXPECT_EQ(json_escape("a\"b\\c\td\ne\rf\x01 àè"), "a\\\"b\\\\c\\td\\ne\\rf\\u0001 àè");
    const std::string key = "cl/ab+c\"d";
    // The key is passed with blanks around it and must still be found as typed, percent-encoded
    // and JSON-escaped.
    EXPECT_EQ(hide_key("x cl/ab+c\"d y cl%2Fab%2Bc%22d z cl/ab+c\\\"d", " cl/ab+c\"d "), "x *** y *** z ***");
    EXPECT_EQ(hide_key("nothing here", ""), "nothing here");
}

TEST(CloudlogAnswers, TheDocumentIsFoundAfterNoticesAndOnlyTopLevelMembersCount) {
    // [x] and {file} look like the start of JSON but do not parse, so the search has to go on past
    // them.
    const auto doc = answer_doc(
        "<br />\n<b>Notice</b>: [x] in {file}<br />\n{\"status\":\"created\",\"note\":"
        "\"\\\"reason\\\": no\",\"inner\":{\"reason\":\"deep\"},\"name\":\"citt\\u00e0\"}\ntrailing");
    ASSERT_TRUE(doc);
    EXPECT_EQ(member_text(doc, "status"), "created");
    EXPECT_EQ(member_text(doc, "name"), "città");
    EXPECT_FALSE(member_text(doc, "reason"));  // only inside a string and a nested object
    EXPECT_FALSE(answer_doc("<html>no json</html>"));
    // Two bytes over 1 MiB: refused for its size, although a valid {} ends it.
    EXPECT_FALSE(answer_doc(std::string(1 << 20, ' ') + "{}"));
}

TEST(CloudlogAnswers, Truthy) {
    // "Not Found" must not pass for containing "Found", and null is a plain false, while a missing
    // member gives nullopt.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {R"({"v":true})", true},         {R"({"v":1})", true},
        {R"({"v":"1"})", true},          {R"({"v":"Yes"})", true},
        {R"({"v":"TRUE"})", true},       {R"({"v":"Found"})", true},
        {R"({"v":false})", false},       {R"({"v":0})", false},
        {R"({"v":"Not Found"})", false}, {R"({"v":null})", false},
        {R"({"w":true})", std::nullopt},
    };
    for (auto [body, want] : cases) EXPECT_EQ(truthy(member(answer_doc(body), "v")), want) << body;
}

TEST(CloudlogAnswers, FailureReasons) {
    // Several messages are joined with "; ", empty ones dropped and tags removed. A body that is
    // neither JSON nor has a message element falls back to its visible text with runs of white
    // space made one blank.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"status":"failed","reason":"missing api key"})", "missing api key"},
        {R"({"status":"created","imported_count":0,"messages":["Date/Time: x Duplicate<br>",""]})",
         "Date/Time: x Duplicate"},
        {R"({"status":"abort","messages":["QSO Call is empty.","<b>bad</b> band"]})", "QSO Call is empty.; bad band"},
        {"<auth><message>Key Invalid - either not found or disabled</message></auth>",
         "Key Invalid - either not found or disabled"},
        {"<html><body><h1>404</h1>\n  Page   Not Found</body></html>", "404 Page Not Found"},
    };
    for (auto [body, want] : cases) EXPECT_EQ(failure_reason(body), want) << body;
    EXPECT_EQ(failure_reason(std::string(400, 'x')).size(), 160u);
}

TEST(CloudlogAnswers, ProfilesFromAnArray) {
    const auto list = parse_profiles(
        R"(<b>Notice</b> [{"station_id":"3","station_profile_name":"Casa {nuova} \u00e0","station_callsign":"q1kmn",)"
        R"("station_gridsquare":"jn61fw","station_active":"1"},{"station_profile_name":"senza id"},)"
        R"({"station_id":7,"station_active":null},{"station_id":"8","station_active":"True"},)"
        R"({"station_id":"9","station_active":true}])");
    ASSERT_TRUE(list);
    // Five entries go in; the one without station_id is dropped.
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0], (StationProfile{"3", "Casa {nuova} à", "Q1KMN", "JN61FW", true}));
    EXPECT_EQ((*list)[1], (StationProfile{"7", "", "", "", false}));
    // The string "True" does not make a profile active, though truthy accepts it; "1" and a JSON
    // true do.
    EXPECT_FALSE((*list)[2].active);
    EXPECT_TRUE((*list)[3].active);
    EXPECT_FALSE(parse_profiles(R"({"status":"failed"})"));
}

}  // namespace
}  // namespace kyb_wom::cloudlog
