/*
 * Pins the settings file format: the table of keys, the grammar of numbers, what each row does
 * with bad input, the written forms and the records built from several keys. Values pass through
 * Map on the way in and Pairs on the way out; the record tests write a record, turn the pairs into
 * a map and read it back. The order of KEYS is the order of the file, so the record tests compare
 * the written keys with fixed positions in that table.
 */
#include "settings/keys.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "settings/records.hpp"

namespace kyb_wom::settings {
namespace {

std::string fmt_number(double v) { return fmt::format("{}", v); }

TEST(SettingsKeys, NinetySixDistinctKeysWithValidDefaults) {
    // A set drops duplicates, so its final size proves that the keys are distinct and not merely
    // that there are 96 rows.
    std::set<std::string_view> names;
    for (const auto& s : KEYS) {
        names.insert(s.key);
        // Holds nothing but the row's own fallback, read back as if it stood in the file. A
        // fallback its own rule rejects would leave the setting without a valid value.
        Map m{{std::string(s.key), std::string(s.fallback)}};
        switch (s.rule) {
            case Rule::Unsigned:
                EXPECT_TRUE(read_unsigned(m, s)) << s.key;
                break;
            case Rule::Signed:
                EXPECT_TRUE(read_signed(m, s)) << s.key;
                break;
            case Rule::Number:
                EXPECT_TRUE(read_number(m, s)) << s.key;
                break;
            case Rule::Word: {
                // A word row may have an empty fallback; there is then no word to check.
                if (!s.fallback.empty()) {
                    EXPECT_TRUE(read_word(m, s)) << s.key;
                }
                break;
            }
            case Rule::Flag:
                EXPECT_TRUE(s.fallback == "true" || s.fallback == "false") << s.key;
                break;
            default:
                break;
        }
    }
    EXPECT_EQ(names.size(), 96u);
    EXPECT_EQ(KEYS.front().key, "my_call");
    // The record tests below count from fixed positions (28, 59 and 71), so a row inserted earlier
    // in the table shifts them all.
    EXPECT_EQ(KEYS[59].key, "settings_ver");
    EXPECT_EQ(KEYS.back().key, "cat_poll");
    // Legacy names may still be read from old files but must not be rows of the table.
    for (auto legacy : LEGACY_KEYS) EXPECT_EQ(find_key_row(legacy), nullptr);
}

TEST(SettingsKeys, IntegerGrammar) {
    struct Case {
        const char* text;
        // The width of the integer the text has to fit, for both parsers. With 8 bits 255 is a
        // valid unsigned value but no signed one, since that range ends at 127; with 16 bits
        // -32768 is the lowest signed value accepted.
        unsigned bits;
        std::optional<std::uint64_t> u;
        std::optional<std::int64_t> s;
    } cases[] = {
        {"42", 16, 42, 42},
        {"+42", 16, 42, 42},
        {"0042", 16, 42, 42},
        {"-42", 16, std::nullopt, -42},
        {"", 16, std::nullopt, std::nullopt},
        {"+", 16, std::nullopt, std::nullopt},
        {"-", 16, std::nullopt, std::nullopt},
        {"++1", 16, std::nullopt, std::nullopt},
        {"+-1", 16, std::nullopt, std::nullopt},
        {"4 2", 16, std::nullopt, std::nullopt},
        {"4.2", 16, std::nullopt, std::nullopt},
        {"65535", 16, 65535, std::nullopt},
        {"65536", 16, std::nullopt, std::nullopt},
        {"255", 8, 255, std::nullopt},
        {"300", 8, std::nullopt, std::nullopt},
        {"-32768", 16, std::nullopt, -32768},
        {"2147483647", 32, 2147483647, 2147483647},
        {"-2147483648", 32, std::nullopt, -2147483648LL},
        {"-2147483649", 32, std::nullopt, std::nullopt},
        {"18446744073709551615", 64, 18446744073709551615ULL, std::nullopt},
        {"18446744073709551616", 64, std::nullopt, std::nullopt},
        {"0x10", 16, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_unsigned(c.text, c.bits), c.u) << c.text;
        EXPECT_EQ(parse_signed(c.text, c.bits), c.s) << c.text;
    }
}

TEST(SettingsKeys, NumberGrammar) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1500", 1500},        {"1500.7", 1500.7},
        {".5", 0.5},           {"5.", 5},
        {"-7.5", -7.5},        {"+2", 2},
        {"1e3", 1000},         {"1E-2", 0.01},
        {"2.5e+1", 25},        {".", std::nullopt},
        {"", std::nullopt},    {"e5", std::nullopt},
        {"1e", std::nullopt},  {"1,5", std::nullopt},
        {"1 5", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1.2.3", std::nullopt},
        {"--1", std::nullopt}, {"0x1p3", std::nullopt},
        {"1e-999", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
    // A number too large for a double becomes infinity rather than a failure, although the word
    // "inf" is refused. The row rules then deal with it: rx_freq clamps it to 2950,
    // adif_last_export turns it into 0.
    EXPECT_TRUE(std::isinf(*parse_number("1e999")));
    EXPECT_TRUE(std::isinf(*parse_number("-1e999")));
}

// Each row's rule: (key, value in the file or nullptr for missing, value the setting takes).
TEST(SettingsKeys, RowRules) {
    // A value that parses but is out of range is usually clamped, and one that can't be parsed
    // gives the default: tx_power_w makes 2000 of 99999, but 50 of 99999999999, which doesn't fit
    // the integer. Some rows differ: band falls back to 5 for 12 instead of clamping to 11, and a
    // port of 0 stays 0 for udp_port and fwd_port but gives the default for remote_port and
    // vban_port. A flag that is present counts as true only when it reads exactly "true"; the
    // default applies only when the key is missing.
    struct Case {
        const char* key;
        const char* value;
        const char* expect;
    } cases[] = {
        {"band", "12", "5"},
        {"band", "-1", "5"},
        {"band", "+3", "3"},
        {"band", "11", "11"},
        {"rx_freq", "1500.7", "1500.7"},
        {"rx_freq", "5000", "2950"},
        {"rx_freq", "50", "100"},
        {"rx_freq", "abc", "1500"},
        {"rx_freq", "1e999", "2950"},
        {"tx_level_db", "-99", "-40"},
        {"rx_gain_db", "31", "30"},
        {"tx_power_w", "-5", "0"},
        {"tx_power_w", "99999", "2000"},
        {"tx_power_w", "99999999999", "50"},
        {"decode_depth", "0", "1"},
        {"decode_depth", "7", "3"},
        {"decode_depth", "300", "3"},
        {"fox_streams", "9", "5"},
        {"fox_streams", "0", "1"},
        {"tx_watchdog_min", "250", "99"},
        {"tx_watchdog_min", "x", "6"},
        {"tx_watchdog_min", "0", "0"},
        {"remote_port", "0", "8073"},
        {"remote_port", "", "8073"},
        {"vban_port", "0", "6980"},
        {"udp_port", "0", "0"},
        {"fwd_port", "0", "0"},
        {"udp_port", "70000", "2237"},
        {"contest_serial", "0", "1"},
        {"contest_serial", "x", "1"},
        {"cat_poll", "0", "1"},
        {"cat_poll", "500", "99"},
        {"cat_tx_source", "7", "2"},
        {"cat_model", "-3", "-3"},
        {"adif_last_export", "1700000000.6", "1700000000.6"},
        {"adif_last_export", "1e999", "0"},
        {"adif_last_export", "soon", "0"},
        {"my_call", "", "Q1KMN"},
        {"my_call", nullptr, "Q1KMN"},
        {"vban_stream", "", ""},
        {"cat_model_name", "", ""},
        {"cat_model_name", nullptr, "Hamlib Dummy"},
        {"cat_host", "", "127.0.0.1"},
        {"prompt_log", "TRUE", "false"},
        {"prompt_log", "1", "false"},
        {"prompt_log", "", "false"},
        {"prompt_log", nullptr, "true"},
        {"prompt_log", "true", "true"},
        {"psk_enabled", nullptr, "false"},
        {"palette", "soft", "Soft"},
        {"palette", "Grigio", "Grigio"},
        {"mode", "ft4", "FT8"},
    };
    for (const auto& c : cases) {
        const KeySpec* s = find_key_row(c.key);
        ASSERT_NE(s, nullptr) << c.key;
        Map m;
        // A null value leaves the key out of the map, which is not the same as an empty one:
        // cat_model_name stays empty when written empty, but becomes "Hamlib Dummy" when missing.
        if (c.value) m[c.key] = c.value;
        std::string got;
        // The row's rule picks the reader, and each result is turned into text so that one table
        // can hold every type.
        switch (s->rule) {
            case Rule::Unsigned:
                got = std::to_string(unsigned_or_default(m, *s));
                break;
            case Rule::Signed:
                got = std::to_string(signed_or_default(m, *s));
                break;
            case Rule::Number:
                got = fmt_number(number_or_default(m, *s));
                break;
            case Rule::Flag:
                got = write_flag(flag_or_default(m, *s));
                break;
            case Rule::Word:
                // A word the row doesn't know gives no value here, and the fallback takes its
                // place.
                got = std::string(read_word(m, *s).value_or(s->fallback));
                break;
            default:
                got = text_or_default(m, *s);
                break;
        }
        EXPECT_EQ(got, c.expect) << c.key << "=" << (c.value ? c.value : "(missing)");
    }
}

TEST(SettingsKeys, WrittenForms) {
    // Whole hertz are cut, not rounded.
    EXPECT_EQ(write_whole_hz(1500.9f), "1500");
    EXPECT_EQ(write_whole_hz(-0.5f), "0");
    // Values beyond a 32-bit integer stop at its maximum; a plain cast of such a float would be
    // undefined behaviour.
    EXPECT_EQ(write_whole_hz(1e20f), "2147483647");
    EXPECT_EQ(write_one_decimal(-10.0f), "-10.0");
    EXPECT_EQ(write_one_decimal(0.0f), "0.0");
    EXPECT_EQ(write_one_decimal(-7.5f), "-7.5");
    EXPECT_EQ(write_one_decimal(-7.46f), "-7.5");
    // Rounds to zero and must lose its sign, so that "-0.0" never gets into the file.
    EXPECT_EQ(write_one_decimal(-0.01f), "0.0");
    EXPECT_EQ(write_whole_seconds(0.0), "0");
    // Unlike hertz, seconds are rounded to the nearest: .6 goes up.
    EXPECT_EQ(write_whole_seconds(1700000000.6), "1700000001");
    EXPECT_EQ(write_int(-3), "-3");
    EXPECT_EQ(write_flag(true), "true");
}

TEST(SettingsRecords, CatRebuiltFromDefaultsWithLegacyKeys) {
    EXPECT_EQ(read_cat({}), cat::CatConfig::defaults());
    // A new set-up names a serial port the way this system does.
#ifdef _WIN32
    EXPECT_EQ(read_cat({}).cat_serial, "COM3");
#else
    EXPECT_EQ(read_cat({}).cat_serial, "/dev/ttyUSB0");
#endif
    // These legacy keys stand in for the newer ones when those are missing: cat_launch chooses
    // between Hamlib and HamlibNet, cat_ptt set to true gives the Cat method, and cat_data_mode
    // gives the Data mode.
    auto c = read_cat({{"cat_launch", "false"}, {"cat_ptt", "true"}, {"cat_data_mode", "true"}});
    EXPECT_EQ(c.cat_backend, cat::Backend::HamlibNet);
    EXPECT_EQ(c.cat_ptt_method, cat::PttMethod::Cat);
    EXPECT_EQ(c.cat_mode_ctl, cat::ModeCtl::Data);
    EXPECT_EQ(read_cat({{"cat_launch", "true"}}).cat_backend, cat::Backend::Hamlib);
    // A valid new key wins over its legacy one: "dtr" is kept although cat_ptt is true. The value
    // "no" is not "true", so cat_launch counts as false and gives HamlibNet.
    auto d = read_cat({{"cat_backend", "HRD"}, {"cat_launch", "no"}, {"cat_ptt_method", "dtr"}, {"cat_ptt", "true"}});
    EXPECT_EQ(d.cat_backend, cat::Backend::HamlibNet);  // "HRD" is no back end: the legacy key decides
    EXPECT_EQ(d.cat_ptt_method, cat::PttMethod::Dtr);
    EXPECT_EQ(read_cat({{"cat_backend", "hrd"}}).cat_backend, cat::Backend::Hrd);
    // Words match in lower case only, so "Rig" is unknown and gives None.
    EXPECT_EQ(read_cat({{"cat_split", "Rig"}}).cat_split, cat::Split::None);
    EXPECT_EQ(read_cat({{"cat_split", "fake"}}).cat_split, cat::Split::Fake);

    // Takes values that a reader might be tempted to replace, such as a negative model, port 0 and
    // an empty serial port, and expects them back unchanged.
    cat::CatConfig e = cat::CatConfig::defaults();
    e.cat_backend = cat::Backend::Omnirig2;
    e.cat_model = -7;
    e.cat_port = 0;
    e.cat_serial = "";
    e.cat_split = cat::Split::Rig;
    Pairs pairs;
    append_cat(e, pairs);
    ASSERT_EQ(pairs.size(), 25u);
    // The 25 pairs match rows 71 to 95, which are the last of the 96.
    for (std::size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].first, KEYS[71 + i].key);
    EXPECT_EQ(read_cat(Map(pairs.begin(), pairs.end())), e);
}

TEST(SettingsRecords, ContestUdpCloudlogRoundTripInFileOrder) {
    contest::Config cc = contest::Config::defaults();
    cc.kind = contest::Contest::FIELD_DAY;
    cc.serial = 77;
    cc.start = 1700000000;
    cc.name = "Mio contest";
    udp::UdpConfig uc{"239.255.0.1", 0, false, false, true};
    cloudlog::CloudlogConfig lc{"https://log.example", "k", "3", "Q1X", true, false};
    Pairs pairs;
    append_contest_config(cc, pairs);
    // Marks where the contest pairs stop, because the two groups sit at different places in the
    // table: the first starts at row 28, the second at row 59.
    std::size_t contest_end = pairs.size();
    append_udp(uc, pairs);
    append_cloudlog(lc, pairs);
    for (std::size_t i = 0; i < contest_end; ++i) EXPECT_EQ(pairs[i].first, KEYS[28 + i].key);
    // The first pair after the contest ones must be row 59, settings_ver. A file without a version
    // of at least 2 has its udp_enabled ignored, so a disabled UDP would come back enabled.
    for (std::size_t i = contest_end; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].first, KEYS[59 + i - contest_end].key);
    Map m(pairs.begin(), pairs.end());
    EXPECT_EQ(read_contest_config(m), cc);
    EXPECT_EQ(read_udp(m), uc);
    EXPECT_EQ(read_cloudlog(m), lc);
    // An unknown kind falls back to WW_DIGI, whereas an unknown running contest, as in the next
    // check, means that none is running.
    EXPECT_EQ(read_contest_config({{"contest_kind", "roundup"}}).kind, contest::Contest::WW_DIGI);
    EXPECT_EQ(read_running_contest({{"contest", "eu-vhf"}}), std::nullopt);
    EXPECT_EQ(read_running_contest({{"contest", "EU-VHF"}}), contest::Contest::EU_VHF);
}

TEST(SettingsRecords, UdpMigrationAndEarlyJtalertCheck) {
    // Below version 2, or with a version that is no number, a stored udp_enabled=false is ignored
    // and UDP reads as on. From version 2 the stored value counts, and "yes" is not "true", so it
    // turns UDP off; a missing key still means on. The JTAlert path needs UDP to be on and
    // udp_jtalert not to be false, which is why the last row differs in its two results.
    struct Case {
        Map map;
        bool udp;
        bool jtalert_path;
    } cases[] = {
        {{}, true, true},
        {{{"udp_enabled", "false"}}, true, true},
        {{{"settings_ver", "1"}, {"udp_enabled", "false"}}, true, true},
        {{{"settings_ver", "x"}, {"udp_enabled", "false"}}, true, true},
        {{{"settings_ver", "2"}, {"udp_enabled", "false"}}, false, false},
        {{{"settings_ver", "2"}, {"udp_enabled", "yes"}}, false, false},
        {{{"settings_ver", "2"}}, true, true},
        {{{"settings_ver", "3"}, {"udp_jtalert", "false"}}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_udp(c.map).enabled, c.udp);
        EXPECT_EQ(jtalert_path_applies(c.map), c.jtalert_path);
    }
}

}  // namespace
}  // namespace kyb_wom::settings
