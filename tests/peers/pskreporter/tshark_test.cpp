// Our datagrams as Wireshark's IPFIX dissector reads them: every field where it belongs, and no warning
// beyond the three that datagrams of this layout always draw.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/udp_socket.hpp"
#include "pskreporter/pskreporter.hpp"
#include "support/ipfix_reader.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::pskreporter {
namespace {

// Runs a live reporter against a loopback collector, wraps the datagrams it sent in a hand-built
// pcap file and lets tshark dissect them. Each datagram first passes through the project's own
// reader, so a malformed one is reported before tshark is asked. The tshark text is then searched
// for warnings outside an allowed set and for the expected field values. PORT appears only in the
// pcap's UDP headers and on the tshark command line; the live collector listens on a port the
// system picks.
constexpr std::uint16_t PORT = 4739;

// Writes the lowest `bytes` bytes of v, at most four: 0x1234 in two bytes comes out as 12 34 when
// big, else as 34 12. The pcap headers use little-endian, the network headers big-endian.
void put(std::ofstream& f, std::uint32_t v, int bytes, bool big) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
        f.put(static_cast<char>((v >> shift) & 0xff));
    }
}

// A pcap file of raw IPv4 packets (link type 228), one UDP datagram to the collector port each.
void write_pcap(const std::string& path, const std::vector<std::vector<std::uint8_t>>& payloads) {
    std::ofstream f(path, std::ios::binary);
    // The byte order of this magic number tells a reader how to read the other pcap header fields,
    // so they must all be written little-endian as well.
    put(f, 0xa1b2c3d4, 4, false);
    put(f, 2, 2, false);
    put(f, 4, 2, false);
    put(f, 0, 4, false);
    put(f, 0, 4, false);
    put(f, 65535, 4, false);
    put(f, 228, 4, false);
    std::uint32_t t = 1700000000;
    for (const auto& p : payloads) {
        // An IPv4 header without options takes 20 bytes and the UDP header 8, so a payload of 100
        // bytes gives 128. The IPv4 length field has 16 bits, which limits the payload to 65507
        // bytes.
        const std::uint32_t total = 20 + 8 + static_cast<std::uint32_t>(p.size());
        // One second per datagram keeps the packet times ascending.
        put(f, t++, 4, false);
        put(f, 0, 4, false);
        // Captured length and original length are equal because no packet is cut short.
        put(f, total, 4, false);
        put(f, total, 4, false);
        // 0x45 means version 4 with a header of five 32-bit words, and 17 is UDP. The checksum at
        // bytes 10 and 11 has to be zero while the sum is taken.
        std::vector<std::uint8_t> ip = {0x45,
                                        0,
                                        static_cast<std::uint8_t>(total >> 8),
                                        static_cast<std::uint8_t>(total),
                                        0,
                                        0,
                                        0x40,
                                        0,
                                        64,
                                        17,
                                        0,
                                        0,
                                        127,
                                        0,
                                        0,
                                        1,
                                        127,
                                        0,
                                        0,
                                        1};
        std::uint32_t sum = 0;
        // The IPv4 checksum adds the header as big-endian 16-bit words, folds the carries back in
        // and stores the complement. With a total of 128 the sum is 0x1c393, folded 0xc394, so the
        // bytes stored are 3c 6b.
        for (std::size_t i = 0; i < ip.size(); i += 2) sum += static_cast<std::uint32_t>(ip[i] << 8 | ip[i + 1]);
        while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
        ip[10] = static_cast<std::uint8_t>(~sum >> 8);
        ip[11] = static_cast<std::uint8_t>(~sum);
        f.write(reinterpret_cast<const char*>(ip.data()), static_cast<std::streamsize>(ip.size()));
        put(f, 50000, 2, true);
        put(f, PORT, 2, true);
        // The UDP length counts its own 8 header bytes too.
        put(f, 8 + static_cast<std::uint32_t>(p.size()), 2, true);
        put(f, 0, 2, true);  // no UDP checksum
        f.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    }
}

// Returns what the command printed. A nonzero status is appended as an EXIT line holding the raw
// value from pclose, not the plain exit code; if the pipe can't be opened the result is empty.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int rc = ::pclose(pipe);
    if (rc != 0) out += "\nEXIT " + std::to_string(rc);
    return out;
}

// The datagrams a running reporter sends to a loopback collector, each read back by our own reader.
std::vector<std::vector<std::uint8_t>> datagrams_of_a_reporter() {
    // Bound before the reporter starts, so the first datagram already has a receiver.
    auto collector = platform::UdpSocket::bind("127.0.0.1", 0).value();
    // A datagram that fails to arrive ends in a test failure after three seconds instead of
    // blocking the run.
    EXPECT_TRUE(collector.set_recv_timeout(std::chrono::milliseconds(3000)).ok());
    auto reporter =
        Reporter::start({"Q1KMN", "JN35", SOFTWARE, "dipolo 20 m"}, {"127.0.0.1", collector.local_port()}, 300.0);
    EXPECT_TRUE(reporter.ok());
    std::vector<std::vector<std::uint8_t>> out;
    for (std::uint32_t n = 0; n < 4; ++n) {
        // Each Stop sends what is queued: one datagram per round, templates in the first three.
        reporter->send(Spot{"QH2EV", "JO62", "FT8", 14075234 + 1'000'000 * n, -5, 1700000000});
        // An SNR of 150 does not fit a signed byte; the dissection is expected to show it as 7f,
        // which is 127. The empty locator covers a spot without one.
        reporter->send(Spot{"Q4NHJ/P", "", "FT4", 7047500 + 1'000'000 * n, 150, 1700000015});
        reporter->send(Stop{});
        std::vector<std::byte> buf(65536);
        auto got = collector.receive(buf);
        if (!got || !*got) {
            ADD_FAILURE() << "no datagram " << n;
            break;
        }
        std::vector<std::uint8_t> bytes((*got)->size);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(buf[i]);
        const auto d = testing::read_ipfix(bytes);
        EXPECT_EQ(d.error, "");
        // The sequence advances by one per datagram, although each carries two spots.
        EXPECT_EQ(d.sequence, n);
        EXPECT_EQ(d.templates.empty(), n == 3);
        EXPECT_EQ(d.receiver, (std::vector<std::string>{"Q1KMN", "JN35", "KYB-WOM 1.0.19", "dipolo 20 m"}));
        EXPECT_EQ(d.spots.size(), 2u);
        out.push_back(std::move(bytes));
    }
    return out;
}

TEST(PskTshark, DatagramsDissectWithOnlyTheExpectedWarnings) {
    ASSERT_EQ(run("command -v tshark >/dev/null 2>&1 && echo yes"), "yes\n") << "tshark is missing";
    const auto datagrams = datagrams_of_a_reporter();
    ASSERT_EQ(datagrams.size(), 4u);
    testing::ScratchDir dir("kyb-psk-tshark");
    const std::string pcap = (dir / "psk.pcap").string();
    write_pcap(pcap, datagrams);
    // The -d option binds the port to the cflow dissector, and 2>&1 brings tshark's error messages
    // into the text that a failed check prints.
    const std::string out =
        run("tshark -n -r " + pcap + " -d udp.port==" + std::to_string(PORT) + ",cflow -V -O cflow 2>&1");
    // Looks for the marker that run() appends after a nonzero status.
    ASSERT_EQ(out.find("EXIT"), std::string::npos) << out;

    const std::set<std::string> allowed = {"No scope fields", "no template found", "Unexpected flow sequence"};
    std::istringstream lines(out);
    std::string line;
    int warnings = 0;
    while (std::getline(lines, line)) {
        if (line.find("Expert Info") == std::string::npos) continue;
        ++warnings;
        bool known = false;
        for (const auto& a : allowed) known |= line.find(a) != std::string::npos;
        EXPECT_TRUE(known) << line;
    }
    // Without this check, output with no expert lines would pass the loop above untested.
    EXPECT_GT(warnings, 0) << "the dissector ran no checks at all:\n" << out;
    // The sender records as the dissector shows them (values in hex): calls, frequencies, the clamped SNR,
    // the modes, the locator and the period start.
    for (const char* field : {"Type 1: Value (hex bytes): 51 48 32 45 56", "Type 5: Value (hex bytes): 00 d6 c5 62",
                              "Type 6: Value (hex bytes): fb", "Type 10: Value (hex bytes): 46 54 38",
                              "Type 3: Value (hex bytes): 4a 4f 36 32", "StartTime: Nov 14, 2023 22:13:20",
                              "Type 1: Value (hex bytes): 51 34 4e 48 4a 2f 50", "Type 6: Value (hex bytes): 7f",
                              "Type 10: Value (hex bytes): 46 54 34", "Flow 2"})
        EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out;
}

}  // namespace
}  // namespace kyb_wom::pskreporter
