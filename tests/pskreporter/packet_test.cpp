/*
 * Builds datagrams with packet() and reads them back with a separate IPFIX reader, so that the
 * bytes are checked by code other than the code that wrote them. The tests cover the order of the
 * sets, the exact template bytes, the receiver and spot values, and the limits for numbers and
 * texts that don't fit their field. packet() is given the sequence, domain id and time by the
 * caller, so no clock or socket is involved.
 */
#include <gtest/gtest.h>

#include "pskreporter/pskreporter.hpp"
#include "support/ipfix_reader.hpp"

namespace kyb_wom::pskreporter {
namespace {

using testing::read_ipfix;

Station station() { return Station{"Q1KMN", "JN35", SOFTWARE, "dipolo 20 m"}; }

// The two template sets byte by byte: options template 0x9992 with four enterprise fields and no scope,
// then template 0x9993 with six enterprise fields and flowStartSeconds.
const std::vector<std::uint8_t> TEMPLATES = {
    0x00, 0x03, 0x00, 0x2C, 0x99, 0x92, 0x00, 0x04, 0x00, 0x00,                          //
    0x80, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, 0x80, 0x04, 0xFF, 0xFF, 0x00, 0x00,  //
    0x76, 0x8F, 0x80, 0x08, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, 0x80, 0x09, 0xFF, 0xFF,  //
    0x00, 0x00, 0x76, 0x8F, 0x00, 0x00,                                                  //
    0x00, 0x02, 0x00, 0x3C, 0x99, 0x93, 0x00, 0x07,                                      //
    0x80, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, 0x80, 0x05, 0x00, 0x04, 0x00, 0x00,  //
    0x76, 0x8F, 0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x76, 0x8F, 0x80, 0x0A, 0xFF, 0xFF,  //
    0x00, 0x00, 0x76, 0x8F, 0x80, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x76, 0x8F, 0x80, 0x03,  //
    0xFF, 0xFF, 0x00, 0x00, 0x76, 0x8F, 0x00, 0x96, 0x00, 0x04};

TEST(PskPacket, DatagramWithTemplatesReadsBack) {
    // The second spot has no grid, which checks that an empty text keeps its place and doesn't
    // shift the fields after it.
    const std::vector<Spot> spots = {{"QH2EV", "JO62", "FT8", 14075234, -5, 1700000000},
                                     {"Q4NHJ/P", "", "FT4", 7047500, 12, 1700000015}};
    const auto bytes = packet(station(), spots, true, 7, 0xA1B2C3D4, 1700000100);
    const auto d = read_ipfix(bytes);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.version, 10);
    EXPECT_EQ(d.export_time, 1700000100u);
    EXPECT_EQ(d.sequence, 7u);
    EXPECT_EQ(d.domain_id, 0xA1B2C3D4u);
    // In IPFIX, set id 3 holds options templates and 2 holds templates; a data set carries the id
    // of the template that describes it. The templates go first so that a collector can read the
    // data after them.
    EXPECT_EQ(d.set_ids, (std::vector<std::uint16_t>{3, 2, 0x9992, 0x9993}));
    // The two sets are compared whole, headers included: their length fields 0x2C and 0x3C give 44
    // + 60 = 104 bytes.
    EXPECT_EQ(d.templates, TEMPLATES);
    // The third text is SOFTWARE as it goes out, so this literal has to change together with that
    // constant.
    EXPECT_EQ(d.receiver, (std::vector<std::string>{"Q1KMN", "JN35", "KYB-WOM 1.0.19", "dipolo 20 m"}));
    ASSERT_EQ(d.spots.size(), 2u);
    EXPECT_EQ(d.spots[0].call, "QH2EV");
    EXPECT_EQ(d.spots[0].freq_hz, 14075234u);
    EXPECT_EQ(d.spots[0].snr, -5);
    EXPECT_EQ(d.spots[0].mode, "FT8");
    // A Spot has no field for this value; packet() supplies it.
    EXPECT_EQ(d.spots[0].source, 1);
    EXPECT_EQ(d.spots[0].grid, "JO62");
    EXPECT_EQ(d.spots[0].time, 1700000000u);
    EXPECT_EQ(d.spots[1].call, "Q4NHJ/P");
    EXPECT_EQ(d.spots[1].grid, "");
    EXPECT_EQ(d.spots[1].snr, 12);
}

TEST(PskPacket, WithoutTemplatesOrSpotsOnlyTheReceiverSetFollowsTheHeader) {
    // The receiver set is written even when there are no spots, and an empty spot list adds no set
    // of its own.
    const auto d = read_ipfix(packet(station(), {}, false, 0, 1, 2));
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.set_ids, (std::vector<std::uint16_t>{0x9992}));
    EXPECT_TRUE(d.templates.empty());
    EXPECT_TRUE(d.spots.empty());
}

TEST(PskPacket, SnrIsClampedToOneSignedByte) {
    // Values outside the range must stop at its ends. Cut to a byte without a clamp, -200 would
    // read as 56 and 150 as -106.
    const std::pair<std::int32_t, std::int8_t> cases[] = {{-200, -128}, {-128, -128}, {-24, -24},
                                                          {0, 0},       {127, 127},   {150, 127}};
    for (auto [snr, wire] : cases) {
        const auto d = read_ipfix(packet(station(), {{"QH2EV", "", "FT8", 1, snr, 0}}, false, 0, 0, 0));
        ASSERT_EQ(d.spots.size(), 1u);
        EXPECT_EQ(d.spots[0].snr, wire) << snr;
    }
}

TEST(PskPacket, LongTextsAreCutTo254BytesWithoutSplittingALetter) {
    // 254 is the longest text whose length fits IPFIX's one-byte form, as the value 255 there
    // announces a longer length field.
    const std::string ascii(300, 'a');
    const std::string accented = std::string(253, 'a') + "è";  // è is two bytes: it would end at byte 255
    const std::string exact = std::string(252, 'a') + "è";     // ends exactly at byte 254
    Station s = station();
    // The three cases are a plain cut from 300 to 254 bytes, a cut that must drop the whole last
    // letter and so leaves 253, and a text of exactly 254 that stays as it is.
    for (auto [antenna, expect] : {std::pair{ascii, std::string(254, 'a')}, std::pair{accented, std::string(253, 'a')},
                                   std::pair{exact, exact}}) {
        s.antenna = antenna;
        const auto d = read_ipfix(packet(s, {{ascii, "", "FT8", 1, 0, 0}}, false, 0, 0, 0));
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.receiver[3], expect);
        // The same limit holds for texts in a spot: the call of 300 letters also comes out at 254.
        EXPECT_EQ(d.spots[0].call.size(), 254u);
    }
}

}  // namespace
}  // namespace kyb_wom::pskreporter
