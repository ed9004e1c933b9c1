// The manual the program carries, read by tidy and by a headless Chromium.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "platform/process.hpp"
#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom {
namespace {

// Checks the shipped HTML manual in two ways: its text is linted and matched against patterns, and
// its rendered page is examined in Chromium. This list is the reference for the first way: the
// section ids and the contents links must both equal it, order included, so a section added, moved
// or removed in the manual needs the same change here. The browser checks go through helpers that
// turn a failed launch or a bad exit code into a test failure and still hand back the captured
// output.
const std::vector<std::string> SECTIONS = {
    "intro",  "novita", "install", "primo",    "finestra",     "waterfall", "lista",    "audio", "decodifica",
    "orario", "cat",    "qso",     "speciali", "fh",           "contest",   "registro", "b4",    "cloudlog",
    "udp",    "psk",    "export",  "tablet",   "impostazioni", "file",      "problemi", "limiti"};

// Collects the first capture group of every match, in text order and with duplicates kept, so a
// pattern passed here needs a group. No match gives an empty vector.
std::vector<std::string> all(const std::string& text, const std::regex& re) {
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// A launch that fails is recorded without stopping the test, and the caller gets a default
// Captured, so its own expectations still run.
platform::Captured run(const std::string& program, std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    auto done = platform::run_capture(spec, std::chrono::seconds(60));
    if (!done) ADD_FAILURE() << program << " cannot run (is it installed?): " << done.error();
    return done ? *done : platform::Captured{};
}

TEST(Manual, TidyFindsNoErrorAndTheStructureIsComplete) {
    // With -e tidy reports problems without printing the page. It exits with 1 for warnings and 2
    // for errors, so 0 rules out both.
    const auto tidy = run("tidy", {"-q", "-e", KYB_MANUAL});
    EXPECT_EQ(tidy.exit_code, 0) << tidy.err;
    EXPECT_EQ(tidy.err, "");

    const std::string html = testing::read_text(KYB_MANUAL);
    EXPECT_EQ(all(html, std::regex(R"re(<section id="([^"]+)")re")), SECTIONS);
    // The length is measured from the first "<nav", so the contents must be the first nav in the
    // page: with the tag at 100 and its end at 400, 300 characters are taken. Without the tag
    // substr throws and the test fails.
    const std::string toc = html.substr(html.find("<nav class=\"toc\">"), html.find("</nav>") - html.find("<nav"));
    std::vector<std::string> links = all(toc, std::regex(R"re(<a href="#([^"]+)")re"));
    EXPECT_EQ(links, SECTIONS);
    EXPECT_NE(html.find("id=\"rete-audio\""), std::string::npos);
    EXPECT_NE(html.find("id=\"istanze\""), std::string::npos);

    // Each section has an Italian and an English half.
    const std::vector<std::string> bodies = all(html, std::regex(R"re(<section id="[^"]+">([\s\S]*?)</section>)re"));
    // Fatal, because the loop indexes SECTIONS by the position in bodies.
    ASSERT_EQ(bodies.size(), SECTIONS.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_NE(bodies[i].find("<div lang=\"it\">"), std::string::npos) << SECTIONS[i];
        EXPECT_NE(bodies[i].find("<div lang=\"en\">"), std::string::npos) << SECTIONS[i];
    }
    // Nothing is fetched from the network; the one picture is inline.
    EXPECT_TRUE(all(html, std::regex(R"re((?:src|href)="((?:https?:)?//[^"]*)")re")).empty());
    // Styles can load resources too, which the src and href pattern above does not see.
    EXPECT_EQ(html.find("url("), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);
    EXPECT_NE(html.find("<img alt=\"KYB-WOM\" src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

// Returns the page as serialised after its scripts have run, not the file's source, so the
// language switch is visible in it. Each call makes its own profile, which keeps a stored language
// choice from one call out of the next.
std::string dump_dom(const std::string& url) {
    testing::ScratchDir profile("kyb-chromium");
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--no-first-run",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.path().string(),
                                     "--virtual-time-budget=2000",
                                     "--dump-dom",
                                     url};
    // Chromium refuses to start as root with its sandbox on. Inserting at the front leaves the URL
    // last.
    if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    const auto chromium = run("chromium", args);
    EXPECT_EQ(chromium.exit_code, 0) << chromium.err;
    return chromium.out;
}

TEST(Manual, TheAddressPicksTheLanguage) {
    const std::string base = std::string("file://") + KYB_MANUAL;
    const std::string en = dump_dom(base + "?lang=en");
    EXPECT_NE(en.find("<body class=\"en\">"), std::string::npos);
    EXPECT_NE(en.find("<title>KYB-WOM — User manual</title>"), std::string::npos);
    EXPECT_NE(en.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(en.find("<button type=\"button\" data-l=\"en\" onclick=\"kybLang('en')\" class=\"on\">"),
              std::string::npos);

    const std::string it = dump_dom(base + "?lang=it");
    // Italian is the state without a body class; only English sets one.
    EXPECT_NE(it.find("<body class=\"\">"), std::string::npos);
    EXPECT_NE(it.find("<title>KYB-WOM — Manuale d'uso</title>"), std::string::npos);
    EXPECT_NE(it.find("data-l=\"it\" onclick=\"kybLang('it')\" class=\"on\">"), std::string::npos);
}

// The language buttons, the saved choice, print media and screenshots, in Chromium driven by puppeteer-core
// (tests/peers/art/manual.mjs); the screenshots go to build/screens/.
TEST(Manual, TheChosenLanguageHoldsAcrossAReloadAndPrintsBlackOnWhite) {
    const std::filesystem::path source(KYB_SOURCE_DIR);
    ASSERT_TRUE(std::filesystem::exists(source / "tests/peers/remote/node_modules/puppeteer-core"))
        << "npm ci in tests/peers/remote is needed (scripts/install-deps)";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium")) << "chromium is needed (apt-get install chromium)";
    testing::ScratchDir profile("kyb-chromium");
    platform::ProcessSpec spec;
    spec.program = "node";
    spec.args = {(source / "tests/peers/art/manual.mjs").string(), KYB_MANUAL, profile.path().string(),
                 std::string(KYB_BINARY_DIR) + "/screens"};
    // Errors from node join the normal output, so the failure message below shows both.
    spec.stderr_mode = platform::Stream::ToStdout;
    auto done = platform::run_capture(spec, std::chrono::seconds(120));
    // This covers only the launch and the time limit; the script's own verdict is its exit code,
    // checked last.
    ASSERT_TRUE(done.ok()) << "node is needed: " << done.error();
    std::printf("%s", done->out.c_str());
    EXPECT_EQ(done->exit_code, 0) << done->out;
}

}  // namespace
}  // namespace kyb_wom
