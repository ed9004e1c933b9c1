// Texts read from and written for hamlib: report codes, frequencies, mode names, rigctld's command line and
// rigctl's model listing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cat/cat.hpp"
#include "cat/rigctld_link.hpp"
#include "cat/worker.hpp"
#include "platform/datadir.hpp"
#include "support/scratch_dir.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::cat {
namespace {

TEST(CatText, ReportCodesOfCommandAnswers) {
    // Text that is no report with an int-sized number reads as -1, the same value as a genuine
    // "RPRT -1". An answer line such as "14074000" is therefore never taken for the success code
    // 0.
    const std::pair<const char*, int> cases[] = {
        {"RPRT 0", 0},  {"RPRT -9", -9},  {"RPRT +3", 3},           {"RPRT", -1},
        {"RPRT x", -1}, {"14074000", -1}, {"RPRT 99999999999", -1}, {"RPRT  7", 7}};
    for (auto [line, code] : cases) EXPECT_EQ(report_code(line), code) << line;
}

TEST(CatText, FrequencyAnswers) {
    // Finite numbers are fitted into the unsigned range: the zero fraction goes, -5 becomes 0 and
    // 1e30 stops at the largest 64-bit value.
    EXPECT_EQ(parse_hz("14074000.000000"), 14074000u);
    EXPECT_EQ(parse_hz("-5"), 0u);
    EXPECT_EQ(parse_hz("1e30"), std::numeric_limits<std::uint64_t>::max());
    // These give an empty result, which callers can tell from 0. "-inf" lands here while "-5" does
    // not, and a trailing letter spoils the whole number.
    for (const char* none : {"abc", "", "inf", "nan", "-inf", "14074000x"}) EXPECT_FALSE(parse_hz(none)) << none;
}

TEST(CatText, ModeNamesFromTheRadiosList) {
    using V = std::vector<std::string>;
    EXPECT_EQ(pick_mode(V{"USB", "DATA-U", "PKTUSB"}, "PKTUSB"), "PKTUSB") << "candidate order decides";
    // Without PKTUSB in the list the plain sideband is taken. Letter case is ignored in the match,
    // but the radio's own spelling is returned.
    EXPECT_EQ(pick_mode(V{"usb", "lsb"}, "PKTUSB"), "usb");
    EXPECT_EQ(pick_mode(V{}, "PKTUSB"), "USB");
    // USB-D does not stand in for a plain USB request; the wanted name comes back although the
    // list lacks it. For PKTUSB, as in the next check, USB-D is an accepted candidate.
    EXPECT_EQ(pick_mode(V{"LSB", "USB-D"}, "USB"), "USB");
    EXPECT_EQ(pick_mode(V{"LSB", "usb-d"}, "PKTUSB"), "usb-d") << "spelled as the radio lists it";
    EXPECT_TRUE(is_data("pktusb"));
    EXPECT_TRUE(is_data("USB DATA"));
    // pick_mode may answer "USB-D" for a data mode, yet is_data does not count that name as one.
    EXPECT_FALSE(is_data("USB-D"));
    EXPECT_FALSE(is_data("DIGU"));
}

TEST(CatText, PttCommandByMethodAndAudioSource) {
    CatConfig c;
    c.cat_ptt_method = PttMethod::Cat;
    // A source outside the known ones, here 9, keys like source 0.
    const std::pair<std::uint8_t, const char*> sources[] = {{0, "T 1"}, {1, "T 3"}, {2, "T 2"}, {9, "T 1"}};
    for (auto [source, text] : sources) {
        c.cat_tx_source = source;
        EXPECT_EQ(ptt_command(c), text);
    }
    c.cat_ptt_method = PttMethod::Rts;
    EXPECT_EQ(ptt_command(c), "T 1") << "the source is chosen only with CAT keying";
}

TEST(CatText, RigctldArguments) {
    using V = std::vector<std::string>;
    CatConfig c;
    c.cat_serial = "COM3";
    // The serial port is set, but model 1 gets neither -r nor -s. The vectors are compared whole,
    // so the order of the arguments counts too.
    EXPECT_EQ(rigctld_args(c), (V{"-m", "1", "-t", "4532", "-T", "127.0.0.1"}));
    c.cat_ptt_method = PttMethod::Rts;
    // No PTT port was set, so -p falls back to the CAT serial port. It has to be given here
    // because no -r names that port.
    EXPECT_EQ(rigctld_args(c), (V{"-m", "1", "-t", "4532", "-T", "127.0.0.1", "-P", "RTS", "-p", "COM3"}));
    c.cat_ptt_method = PttMethod::Cat;
    EXPECT_EQ(rigctld_args(c), (V{"-m", "1", "-t", "4532", "-T", "127.0.0.1", "-P", "RIG"}))
        << "the dummy keys only when told to";
    c.cat_model = 3073;
    EXPECT_EQ(rigctld_args(c), (V{"-m", "3073", "-t", "4532", "-T", "127.0.0.1", "-r", "COM3", "-s", "38400"}))
        << "a real model keeps its own PTT type";

    c.cat_ptt_method = PttMethod::Dtr;
    // The blanks are trimmed before the comparison with cat_serial. Otherwise " COM3 " would look
    // like a second port and bring in a -p.
    c.cat_ptt_port = " COM3 ";
    EXPECT_EQ(rigctld_args(c),
              (V{"-m", "3073", "-t", "4532", "-T", "127.0.0.1", "-r", "COM3", "-s", "38400", "-P", "DTR"}))
        << "no -C without settings, no -p for the CAT port itself";

    c.cat_model = -4;
    c.cat_ptt_method = PttMethod::Vox;
    // The sign of a negative model number survives into the argument after -m.
    EXPECT_EQ(rigctld_args(c)[1], "-4");

    c.cat_model = 3;
    c.cat_data_bits = 8;
    // A stop-bits value of 3 adds no option, so the expected list goes from data_bits straight to
    // serial_handshake.
    c.cat_stop_bits = 3;
    c.cat_handshake = 3;
    c.cat_dtr = 1;
    c.cat_rts = 2;
    c.cat_ptt_method = PttMethod::Rts;
    // This differs from COM3, so -p appears after -P, unlike in the DTR case above.
    c.cat_ptt_port = "COM7";
    EXPECT_EQ(rigctld_args(c), (V{"-m", "3",
                                  "-t", "4532",
                                  "-T", "127.0.0.1",
                                  "-r", "COM3",
                                  "-s", "38400",
                                  "-C", "data_bits=8",
                                  "-C", "serial_handshake=Hardware",
                                  "-C", "dtr_state=ON",
                                  "-C", "rts_state=OFF",
                                  "-P", "RTS",
                                  "-p", "COM7"}));
}

TEST(CatText, PollIntervalAndRetries) {
    // A setting of 0 counts as 1, so it cannot make the worker poll without a pause. The three
    // results fit n * 1000 - 300 ms with n held to 1..99: 99 * 1000 - 300 = 98700.
    EXPECT_EQ(poll_interval(0).count(), 700);
    EXPECT_EQ(poll_interval(1).count(), 700);
    EXPECT_EQ(poll_interval(250).count(), 98700);
    // The worker shows its give-up text only at the failure after these, the 13th for HamlibNet.
    EXPECT_EQ(tolerated_failures(Backend::HamlibNet), 12u);
    EXPECT_EQ(tolerated_failures(Backend::Hrd), 2u);
    EXPECT_EQ(retry_delay(Backend::Hamlib), std::chrono::milliseconds(800));
    EXPECT_EQ(retry_delay(Backend::Flrig), std::chrono::milliseconds(2000));
}

TEST(CatText, ModelListing) {
    const std::string listing =
        " Rig #  Mfg                    Model                   Version         Status      Macro\n"
        "     1  Hamlib                 Dummy                   20221128.0      Stable      RIG_MODEL_DUMMY\r\n"
        "  3073  Icom                   IC-7300                 20230109.8      Stable      RIG_MODEL_IC7300\n"
        "    42 Single spaced name only\n"
        "    43\n"
        "abc  Not  A  Model\n"
        "99999999999  Too  Big\n";
    // Columns are parted by two or more blanks, and maker and model are joined by one. Row 42 has
    // single blanks only, so its text stays whole. The header, the row without a name, "abc" and
    // the number too big for an int are dropped without spoiling the other rows.
    const std::vector<RigModel> want = {{1, "Hamlib Dummy"}, {3073, "Icom IC-7300"}, {42, "Single spaced name only"}};
    EXPECT_EQ(parse_models(listing), want);
    EXPECT_TRUE(parse_models("").empty());
}

TEST(CatText, ModelListErrors) {
    // An absent folder has its own message; a folder without a usable program only has to give
    // some error.
    EXPECT_EQ(list_models(std::nullopt).error(), "Hamlib non trovato");
    EXPECT_FALSE(list_models(std::filesystem::path("/nonexistent-hamlib")).ok());
}

TEST(CatText, HamlibFolderSearch) {
    EXPECT_FALSE(find_hamlib({}));
    EXPECT_FALSE(find_hamlib({"/nonexistent-hamlib"}));
    EXPECT_EQ(exe_name("rigctld"), "rigctld");
}

// An environment variable set for the life of the object, then put back.
class ScopedEnv {
public:
    // Only the pointer to the name is stored, so the name must outlive the object; the string
    // literals used below do.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, since that call may invalidate the text
        // getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // An empty old_ means the variable did not exist. It is then removed, because setting it to ""
    // would leave a different environment behind.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The program folder's own hamlib comes before the executable's folders, and those before the system's; the
// first folder that holds rigctld as a file wins.
TEST(CatText, HamlibFolderSearchOrder) {
    namespace fs = std::filesystem;
    testing::ScratchDir dir("kyb-hamlib");
    const ScopedEnv home("KYB_HOME", (dir / "home").string());
    // The double colon makes an empty PATH entry, which must not turn up among the candidates.
    const ScopedEnv path("PATH", (dir / "p1").string() + "::" + (dir / "p2").string());
    const auto candidates = hamlib_candidates();
    const fs::path exe = platform::executable_path()->parent_path();
    const std::vector<fs::path> want = {
        dir / "home" / "hamlib", exe / "hamlib", exe, dir / "p1", dir / "p2", "/usr/bin", "/usr/local/bin"};
    EXPECT_EQ(candidates, want);

    // p1 gets a folder called rigctld, a decoy that a mere test for existence would accept.
    for (const fs::path& d : {dir / "home" / "hamlib", dir / "p1" / "rigctld", dir / "p2"}) fs::create_directories(d);
    testing::write_text(dir / "home" / "hamlib" / "rigctld", "");
    testing::write_text(dir / "p2" / "rigctld", "");
    EXPECT_EQ(find_hamlib(candidates), dir / "home" / "hamlib");
    // With the first match gone the search passes the executable's folders and p1 before reaching
    // p2. This holds only while no rigctld lies beside the test program.
    fs::remove(dir / "home" / "hamlib" / "rigctld");
    EXPECT_EQ(find_hamlib(candidates), dir / "p2") << "a folder named rigctld is no program";
}

}  // namespace
}  // namespace kyb_wom::cat
