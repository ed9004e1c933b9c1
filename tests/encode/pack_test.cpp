// Message packing: every message form, the order in which forms are tried, and the three errors.

#include <gtest/gtest.h>

#include <random>

#include "encode/encode.hpp"

namespace kyb_wom::encode {
namespace {

// The field of `width` bits starting at bit `from`.
std::uint64_t field(const Bits& bits, std::size_t from, std::size_t width) {
    std::uint64_t v = 0;
    // The first bit is the most significant: 1, 0, 1 reads as 5. at() throws if the field runs
    // past the end, and a width above 64 would lose the top bits.
    for (std::size_t i = from; i < from + width; ++i) v = v * 2 + bits.at(i);
    return v;
}

Bits packed(const char* text) {
    auto r = pack77(text);
    EXPECT_TRUE(r.ok()) << text << ": " << r.error();
    // On failure the test is already marked as failed; 77 zeros let the caller go on reading
    // fields without dereferencing an error.
    return r.ok() ? *r : Bits(77, 0);
}

std::string error_of(const char* text) {
    auto r = pack77(text);
    EXPECT_FALSE(r.ok()) << text;
    return r.error();
}

std::uint64_t type_of(const Bits& b) { return field(b, 74, 3); }
// Meaningful when type_of is 0; other types use these bits for their own fields, such as ack and
// cq in type 4.
std::uint64_t subtype_of(const Bits& b) { return field(b, 71, 3); }

// Fields of a standard message (types 1 and 2).
struct Standard {
    std::uint64_t call_a, suffix_a, call_b, suffix_b, r_flag, value, type;
    bool operator==(const Standard&) const = default;
};
Standard standard(const Bits& b) {
    // The widths 28, 1, 28, 1, 1, 15 and 3 add up to 77, so comparing two Standard values compares
    // whole messages.
    return {field(b, 0, 28), field(b, 28, 1),  field(b, 29, 28), field(b, 57, 1),
            field(b, 58, 1), field(b, 59, 15), field(b, 74, 3)};
}
std::ostream& operator<<(std::ostream& os, const Standard& s) {
    return os << "{" << s.call_a << "," << s.suffix_a << "," << s.call_b << "," << s.suffix_b << ",R" << s.r_flag << ","
              << s.value << ",t" << s.type << "}";
}

// Q as 26 and the digit 1 make 261; W, D and L as 23, 4 and 12 in base 27 bring it to 5154150, and
// the start of the standard calls, 6257896, is added.
constexpr std::uint64_t Q1WDL = 11412046;
constexpr std::uint64_t Q9PTF = 11564833;

TEST(Pack77, EmptyTextIsRefused) {
    EXPECT_EQ(error_of(""), "messaggio vuoto");
    // Tabs, line ends and the ideographic space count as blanks, so nothing is left after
    // trimming.
    EXPECT_EQ(error_of(" \t\n \u3000"), "messaggio vuoto");
}

TEST(Pack77, StandardMessages) {
    struct Case {
        const char* text;
        Standard fields;
    };
    // A locator is 1800, 100 and 1 times its parts: FN42 is 5·1800 + 13·100 + 42 = 10342. From
    // 32400 on come other endings: 32401 for none, then RRR, RR73 and 73, and reports as 32400
    // plus their code, so -10 is 32425. RR73 is therefore tried before locators, while RR99 is
    // one. A separate R sets r_flag before RR73 or a locator, but before a report just the joined
    // R-10 does. A /P on either call makes type 2, /R alone type 1.
    const Case cases[] = {
        {"CQ Q1WDL FN42", {2, 0, Q1WDL, 0, 0, 10342, 1}},
        {"CQ DX Q1WDL FN42", {1135, 0, Q1WDL, 0, 0, 10342, 1}},
        {"CQ POTA Q1WDL", {327407, 0, Q1WDL, 0, 0, 32401, 1}},
        {"CQ 290 Q1WDL", {293, 0, Q1WDL, 0, 0, 32401, 1}},
        {"QRZ Q1WDL", {1, 0, Q1WDL, 0, 0, 32401, 1}},
        {"DE Q1WDL", {0, 0, Q1WDL, 0, 0, 32401, 1}},
        {"Q1WDL Q9PTF RR73", {Q1WDL, 0, Q9PTF, 0, 0, 32403, 1}},
        {"Q1WDL Q9PTF R RR73", {Q1WDL, 0, Q9PTF, 0, 1, 32403, 1}},
        {"Q1WDL Q9PTF R FN42", {Q1WDL, 0, Q9PTF, 0, 1, 10342, 1}},
        {"Q1WDL Q9PTF R -10", {Q1WDL, 0, Q9PTF, 0, 0, 32425, 1}},
        {"Q1WDL Q9PTF R-10", {Q1WDL, 0, Q9PTF, 0, 1, 32425, 1}},
        {"Q1WDL Q9PTF -45", {Q1WDL, 0, Q9PTF, 0, 0, 32491, 1}},
        {"Q1WDL Q9PTF RRR", {Q1WDL, 0, Q9PTF, 0, 0, 32402, 1}},
        {"Q1WDL Q9PTF 73", {Q1WDL, 0, Q9PTF, 0, 0, 32404, 1}},
        {"Q1WDL Q9PTF RR99", {Q1WDL, 0, Q9PTF, 0, 0, 17 * 1800 + 17 * 100 + 99, 1}},
        {"Q1WDL Q9PTF", {Q1WDL, 0, Q9PTF, 0, 0, 32401, 1}},
        {"Q1WDL/P Q9PTF JO22", {Q1WDL, 1, Q9PTF, 0, 0, 9 * 1800 + 14 * 100 + 22, 2}},
        {"Q1WDL/R Q9PTF JO22", {Q1WDL, 1, Q9PTF, 0, 0, 9 * 1800 + 14 * 100 + 22, 1}},
        {"Q1WDL/R Q9PTF/P JO22", {Q1WDL, 1, Q9PTF, 1, 0, 9 * 1800 + 14 * 100 + 22, 2}},
        {"<3D2/Q1WDL> Q9PTF -10", {5255685, 0, Q9PTF, 0, 0, 32425, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(standard(packed(c.text)), c.fields) << c.text;
}

TEST(Pack77, NormalisesCaseAndBlanks) {
    EXPECT_EQ(packed("cq q1wdl fn42"), packed("CQ Q1WDL FN42"));
    // The no-break space separates words like any other blank, and runs of blanks count as one in
    // this form.
    EXPECT_EQ(packed("  CQ \t Q1WDL\u00A0 FN42 \n"), packed("CQ Q1WDL FN42"));
}

// Upper-casing is the full one: a letter whose upper case is several letters is expanded before
// the message forms are tried and before free-text characters are counted.
TEST(Pack77, UpperCasesInFull) {
    EXPECT_EQ(packed("gruß"), packed("GRUSS"));
    EXPECT_EQ(packed("\uFB01x"), packed("FIX"));  // the ligature fi
    // Seven letters would fit, but they become fourteen, so the length is measured after the
    // expansion.
    EXPECT_EQ(error_of("ßßßßßßß"), "testo libero troppo lungo (max 13 caratteri): SSSSSSSSSSSSSS");
    EXPECT_EQ(error_of("\u0149"), "carattere non ammesso: \u02BC");  // ŉ becomes ʼN
    EXPECT_EQ(error_of("\u1E9E"), "carattere non ammesso: \u1E9E");  // the capital sharp s is already upper case
}

TEST(Pack77, AlmostStandardMessagesFallBackToFreeText) {
    // A bare R, or a CQ with a lone modifier, is free text.
    EXPECT_EQ(subtype_of(packed("Q1WDL Q9PTF R")) * 8 + type_of(packed("Q1WDL Q9PTF R")), 0u);
    EXPECT_EQ(type_of(packed("CQ DX")), 0u);
    EXPECT_EQ(packed("CQ DX"), *pack_free_text("CQ DX"));
    // A report with no code of its own is not sent as a code that reads back as something else.
    EXPECT_EQ(packed("K1A W9X +60"), *pack_free_text("K1A W9X +60"));
    // The same message without /P packs as a standard one; with a hashed call the suffix is not
    // accepted, and the text is too long for the fallback.
    EXPECT_EQ(error_of("<3D2/Q1WDL> Q9PTF/P -10"),
              "testo libero troppo lungo (max 13 caratteri): <3D2/Q1WDL> Q9PTF/P -10");
}

TEST(Pack77, NonStandardCalls) {
    struct Case {
        const char* text;
        // hash12 belongs to the bracketed call, or in a CQ to the sender's own. order is 1 when
        // the full call comes first, and ack is 1 for RRR, 2 for RR73 and 3 for 73.
        std::uint64_t hash12, order, ack, cq;
        const char* full;
    };
    const Case cases[] = {
        {"3D2/Q1WDL <Q9PTF>", 2638, 1, 0, 0, "3D2/Q1WDL"},     {"<Q9PTF> 3D2/Q1WDL RR73", 2638, 0, 2, 0, "3D2/Q1WDL"},
        {"<Q9PTF> 3D2/Q1WDL RRR", 2638, 0, 1, 0, "3D2/Q1WDL"}, {"3D2/Q1WDL <Q9PTF> 73", 2638, 1, 3, 0, "3D2/Q1WDL"},
        {"CQ 3D2/Q1WDL", 3117, 0, 0, 1, "3D2/Q1WDL"},
    };
    // "3D2/Q1WDL" right-aligned in 11 characters, base 38.
    const auto value_of = [](std::string_view call) {
        std::uint64_t v = 0;
        // The nine characters get two blanks in front. A call of more than 11 would make the
        // subtraction wrap around.
        const std::string aligned = std::string(11 - call.size(), ' ') + std::string(call);
        for (char c : aligned) {
            // Blank is 0, digits are 1 to 10, letters 11 to 36 and the slash 37; 38^11 is below
            // 2^58, so the number fits its field.
            const std::uint64_t d = c == ' ' ? 0 : c == '/' ? 37 : (c <= '9' ? c - '0' + 1 : c - 'A' + 11);
            v = v * 38 + d;
        }
        return v;
    };
    for (const auto& c : cases) {
        const Bits b = packed(c.text);
        EXPECT_EQ(type_of(b), 4u) << c.text;
        EXPECT_EQ(field(b, 0, 12), c.hash12) << c.text;
        EXPECT_EQ(field(b, 12, 58), value_of(c.full)) << c.text;
        EXPECT_EQ(field(b, 70, 1), c.order) << c.text;
        EXPECT_EQ(field(b, 71, 2), c.ack) << c.text;
        EXPECT_EQ(field(b, 73, 1), c.cq) << c.text;
    }
    // Without brackets neither call is hashed, so the text falls through to the free-text limit.
    EXPECT_EQ(error_of("3D2/Q1WDL Q9PTF"), "testo libero troppo lungo (max 13 caratteri): 3D2/Q1WDL Q9PTF");
}

TEST(Pack77, DxpeditionMessage) {
    const Bits b = packed("Q1WDL RR73; Q9PTF <QV6KWRM> -08");
    EXPECT_EQ(type_of(b), 0u);
    EXPECT_EQ(subtype_of(b), 1u);
    EXPECT_EQ(field(b, 0, 28), Q1WDL);
    EXPECT_EQ(field(b, 28, 28), Q9PTF);
    // The 10-bit hash of QV6KWRM, the call in brackets.
    EXPECT_EQ(field(b, 56, 10), 471u);
    // (-8 + 30) / 2 = 11.
    EXPECT_EQ(field(b, 66, 5), 11u);
    // Suffixes pass but are not carried; reports clamp to the 5-bit code.
    EXPECT_EQ(packed("Q1WDL/P RR73; Q9PTF/R <QV6KWRM> -08"), b);
    EXPECT_EQ(field(packed("Q1WDL RR73; Q9PTF <QV6KWRM> -99"), 66, 5), 0u);
    EXPECT_EQ(field(packed("Q1WDL RR73; Q9PTF <QV6KWRM> +99"), 66, 5), 31u);
}

TEST(Pack77, RttyRoundup) {
    struct Case {
        const char* text;
        std::uint64_t r_flag, report, exchange;
    };
    // The report field is the middle digit less 2, so 579 gives 5 and 529 gives 0. A serial number
    // is stored as it is, a state or province as a code above 8000: WI is 8049.
    const Case cases[] = {
        {"Q9PTF Q1WDL 579 WI", 0, 5, 8049},
        {"Q9PTF Q1WDL R 559 0013", 1, 3, 13},
        {"Q9PTF Q1WDL 529 +7999", 0, 0, 7999},
        {"Q9PTF Q1WDL 599 DC", 0, 7, 8065},
    };
    for (const auto& c : cases) {
        const Bits b = packed(c.text);
        EXPECT_EQ(type_of(b), 3u) << c.text;
        EXPECT_EQ(field(b, 0, 1), 0u);
        EXPECT_EQ(field(b, 1, 28), Q9PTF);
        EXPECT_EQ(field(b, 29, 28), Q1WDL);
        EXPECT_EQ(field(b, 57, 1), c.r_flag) << c.text;
        EXPECT_EQ(field(b, 58, 3), c.report) << c.text;
        EXPECT_EQ(field(b, 61, 13), c.exchange) << c.text;
    }
    // Serial numbers end at 7999, because the values above belong to the state codes.
    EXPECT_FALSE(pack_contest({"Q9PTF", "Q1WDL", "599", "8000"}).has_value());
    EXPECT_FALSE(pack_contest({"Q9PTF", "Q1WDL", "589", "XX"}).has_value());
    // A middle digit of 1 would give a negative report; the next case fails because a report has
    // to end in 9.
    EXPECT_FALSE(pack_contest({"Q9PTF", "Q1WDL", "519", "WI"}).has_value());
    EXPECT_FALSE(pack_contest({"Q9PTF", "Q1WDL", "575", "WI"}).has_value());
    // This layout has no bit for a suffix, so a call with /P is refused instead of losing it.
    EXPECT_FALSE(pack_contest({"Q9PTF/P", "Q1WDL", "579", "WI"}).has_value());
}

TEST(Pack77, FieldDay) {
    struct Case {
        const char* text;
        std::uint64_t r_flag, count, cls, section, subtype;
    };
    // Up to 16 transmitters go in subtype 3 as the number less 1, 17 to 32 in subtype 4 as the
    // number less 17: 16H gives 15 and 17B gives 0. The class letters A to H become 0 to 7.
    const Case cases[] = {
        {"Q9PTF Q1WDL 2A EMA", 0, 1, 0, 11, 3},
        {"Q9PTF Q1WDL R 17B EMA", 1, 0, 1, 11, 4},
        {"Q9PTF Q1WDL 16H AB", 0, 15, 7, 1, 3},
        {"Q9PTF Q1WDL 32C NB", 0, 15, 2, 86, 4},
    };
    for (const auto& c : cases) {
        const Bits b = packed(c.text);
        EXPECT_EQ(type_of(b), 0u) << c.text;
        EXPECT_EQ(field(b, 0, 28), Q9PTF);
        EXPECT_EQ(field(b, 28, 28), Q1WDL);
        EXPECT_EQ(field(b, 56, 1), c.r_flag) << c.text;
        EXPECT_EQ(field(b, 57, 4), c.count) << c.text;
        EXPECT_EQ(field(b, 61, 3), c.cls) << c.text;
        EXPECT_EQ(field(b, 64, 7), c.section) << c.text;
        EXPECT_EQ(subtype_of(b), c.subtype) << c.text;
    }
    // The number must lie within 1 to 32 and the letter within A to H. Lower case fails because
    // pack_contest gets words that are already upper-cased.
    for (const char* cls : {"0A", "33A", "2I", "A", "2a"}) {
        EXPECT_FALSE(pack_contest({"Q9PTF", "Q1WDL", cls, "EMA"}).has_value()) << cls;
    }
    EXPECT_FALSE(pack_contest({"Q9PTF", "Q1WDL", "2A", "XYZ"}).has_value());
}

TEST(Pack77, EuVhfContest) {
    const Bits b = packed("<QN2FH> <Q4DWR> 570123 JN35AB");
    EXPECT_EQ(type_of(b), 5u);
    EXPECT_EQ(field(b, 0, 12), hash_call("QN2FH", 12));
    EXPECT_EQ(field(b, 12, 22), hash_call("Q4DWR", 22));
    EXPECT_EQ(field(b, 34, 1), 0u);
    // 570123 splits into 57 and 0123: the second digit less 2 gives 5, and the serial is 123.
    EXPECT_EQ(field(b, 35, 3), 5u);
    EXPECT_EQ(field(b, 38, 11), 123u);
    // The factors come from the places that follow, with bases 18, 18, 10, 10, 24 and 24: the
    // first letter weighs 18·10·10·24·24 = 1036800.
    EXPECT_EQ(field(b, 49, 25), 9u * 1036800 + 13 * 57600 + 3 * 5760 + 5 * 576 + 0 * 24 + 1);
    EXPECT_EQ(field(packed("<QN2FH> <Q4DWR> R 592047 JN35AB"), 34, 1), 1u);
    // Six digits and a six-character locator try no other contest form.
    EXPECT_EQ(error_of("<QN2FH> Q4DWR 570123 JN35AB"),
              "testo libero troppo lungo (max 13 caratteri): <QN2FH> Q4DWR 570123 JN35AB");
    // 2048 does not fit the 11-bit serial, whose largest value is 2047; in the next case the
    // report 51 is below the lowest, 52.
    EXPECT_FALSE(pack_contest({"<QN2FH>", "<Q4DWR>", "572048", "JN35AB"}).has_value());
    EXPECT_FALSE(pack_contest({"<QN2FH>", "<Q4DWR>", "510001", "JN35AB"}).has_value());
}

TEST(Pack77, FreeText) {
    const Bits a = packed("a");
    // The text takes 71 bits, more than field can return at once, so it is read as 7 bits and then
    // 64.
    EXPECT_EQ(field(a, 0, 71 - 64), 0u);
    EXPECT_EQ(field(a, 7, 64), 11u);  // right-aligned: twelve blanks and "A"
    EXPECT_EQ(field(a, 71, 6), 0u);
    const Bits full = packed("?????????????");  // the largest value: 42^13 − 1 < 2^71
    // 42^13 is also above 2^70, so the largest text sets the top bit.
    EXPECT_EQ(field(full, 0, 1), 1u);
    EXPECT_EQ(type_of(packed("TNX BOB 73 GL")), 0u);
    EXPECT_NE(packed("TNX  BOB 73"), packed("TNX BOB 73"));  // inner blanks as typed
}

TEST(Pack77, FreeTextErrors) {
    // Fourteen characters with a "!" outside the alphabet: the length is tested before the
    // characters.
    EXPECT_EQ(error_of("TNX BOB 73 GL!"), "testo libero troppo lungo (max 13 caratteri): TNX BOB 73 GL!");
    EXPECT_EQ(error_of("tnx bob 73 gl 1"), "testo libero troppo lungo (max 13 caratteri): TNX BOB 73 GL 1");
    EXPECT_EQ(error_of("HELLO, WORLD"), "carattere non ammesso: ,");
    EXPECT_EQ(error_of("ciao è"), "carattere non ammesso: È");
    // The tab separates words in the other forms, but here the text is taken as typed and the tab
    // is refused.
    EXPECT_EQ(error_of("A\tB"), "carattere non ammesso: \t");
    // A byte that is not valid UTF-8 is reported as the replacement character, which keeps the
    // error text itself valid.
    EXPECT_EQ(error_of("OK \xff"), "carattere non ammesso: \uFFFD");
    // Characters are counted, not bytes: thirteen accented letters are too long only past 13.
    EXPECT_EQ(error_of("ÈÈÈÈÈÈÈÈÈÈÈÈÈ"), "carattere non ammesso: È");
}

// Any text gives 77 bits or exactly one of the three errors.
TEST(Pack77, ArbitraryTextNeverFailsOtherwise) {
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const std::string pieces[] = {"CQ",  " ",  "<",   ">",      "/",      "R",        "RR73;", "K1ABC", "W9XYZ",
                                  "-",   "+",  "1",   "5",      "A",      "\xc3\xa8", "\xff",  "\t",    "<PJ4/K1ABC>",
                                  "599", "2A", "EMA", "JN35AB", "\u00DF", "\uFB03",   "\u0390"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const int n = count(rng);
        // Every third text is made of random bytes, mostly broken UTF-8; the others join fragments
        // of real messages, which get further into the message forms. n = 0 gives the empty text.
        for (int k = 0; k < n; ++k)
            text += (i % 3 == 0) ? std::string(1, static_cast<char>(byte(rng))) : pieces[pick(rng)];
        auto r = pack77(text);
        if (r.ok()) {
            ASSERT_EQ(r->size(), 77u) << text;
            // Each element holds one bit, so a larger value would mean that a number was stored
            // whole.
            for (auto bit : *r) ASSERT_LE(bit, 1) << text;
        } else {
            const std::string& e = r.error();
            ASSERT_TRUE(e == "messaggio vuoto" || e.starts_with("testo libero troppo lungo (max 13 caratteri): ") ||
                        e.starts_with("carattere non ammesso: "))
                << text << " -> " << e;
        }
    }
}

}  // namespace
}  // namespace kyb_wom::encode
