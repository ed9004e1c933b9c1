// VBAN source texts, packet parsing, and the receiver fed over loopback UDP by a sender built here from the
// public VBAN header layout.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/audio.hpp"
#include "platform/udp_socket.hpp"
#include "support/tone.hpp"

using namespace kyb_wom;
namespace kt = kyb_wom::testing;
using namespace std::chrono_literals;

namespace {

// ---- a VBAN sender of our own

enum class VbanType : std::uint8_t { U8 = 0, I16 = 1, I24 = 2, I32 = 3, F32 = 4, F64 = 5 };

// format_byte changes the header only; the samples are still written in the type given to
// packet(), so a test can make the two disagree. channels must be at least 1, as the header holds
// the number less one. A name is cut at 16 bytes.
struct VbanHeader {
    std::uint8_t rate_byte = 3;  // 48000
    std::uint8_t channels = 1;
    std::optional<std::uint8_t> format_byte;  // none: the data type of the samples written
    std::string name = "Stream1";
};

// Appends one sample, low byte first. x is expected to lie in -1 to 1, since nothing here clamps
// it to the range of the integer types.
void put_sample(std::vector<std::byte>& out, VbanType type, float x) {
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xff));
    };
    switch (type) {
        case VbanType::U8:
            // Eight-bit samples are unsigned with silence at 128: 0.5 becomes 64 + 128 = 192.
            put(static_cast<std::uint8_t>(std::lround(x * 127.0f) + 128), 1);
            break;
        case VbanType::I16:
            // The detour through int16_t keeps the two's complement bits of negative values: -0.75
            // becomes -24575, or 0xA001, and is sent as 01 A0.
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0f))), 2);
            break;
        case VbanType::I24:
            // Only the three low bytes are sent, and they still hold the sign: -8388607 goes out
            // as 01 00 80.
            put(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(x * 8388607.0f))), 3);
            break;
        case VbanType::I32:
            // The product is taken in double, because a float would round 2147483647 up to
            // 2147483648 and a full-scale sample would no longer fit.
            put(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(x * 2147483647.0))), 4);
            break;
        case VbanType::F32: {
            std::uint32_t bits;
            std::memcpy(&bits, &x, 4);
            put(bits, 4);
            break;
        }
        case VbanType::F64: {
            const double d = x;
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            put(bits, 8);
            break;
        }
    }
}

std::vector<std::byte> header_bytes(const VbanHeader& h, VbanType type = VbanType::I16, std::uint32_t counter = 0,
                                    std::uint8_t frames = 0) {
    // The header is 28 bytes long: 4 of magic, one each for rate, frames, channels and format, 16
    // of name padded with zeros, and 4 of counter, low byte first. frames is written as given, so
    // the caller passes the number less one.
    std::vector<std::byte> out;
    for (char c : std::string("VBAN")) out.push_back(static_cast<std::byte>(c));
    out.push_back(static_cast<std::byte>(h.rate_byte));
    out.push_back(static_cast<std::byte>(frames));
    out.push_back(static_cast<std::byte>(h.channels - 1));
    out.push_back(static_cast<std::byte>(h.format_byte.value_or(static_cast<std::uint8_t>(type))));
    for (std::size_t i = 0; i < 16; ++i) {
        out.push_back(i < h.name.size() ? static_cast<std::byte>(h.name[i]) : std::byte{0});
    }
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((counter >> (8 * i)) & 0xff));
    return out;
}

// One packet of interleaved frames: every channel carries the same mono sample.
std::vector<std::byte> packet(const VbanHeader& h, VbanType type, std::span<const float> mono,
                              std::uint32_t counter = 0) {
    // The frame count is sent less one to fit a byte, so mono must hold 1 to 256 samples: 256 is
    // sent as 255, while an empty span would wrap round to 255 as well.
    auto out = header_bytes(h, type, counter, static_cast<std::uint8_t>(mono.size() - 1));
    for (float x : mono) {
        for (unsigned c = 0; c < h.channels; ++c) put_sample(out, type, x);
    }
    return out;
}

std::size_t sample_bytes(VbanType type) {
    // Indexed by the value of the type, so the order must follow VbanType.
    constexpr std::size_t sizes[] = {1, 2, 3, 4, 4, 8};
    return sizes[static_cast<int>(type)];
}

// Sends `seconds` of a tone in packets as a VBAN sender makes them (at most 256 frames and 1436 bytes of
// samples each); `bad` extra packets are slipped in between.
void send_tone(std::uint16_t port, const VbanHeader& h, VbanType type, double rate, double freq, double amp,
               double seconds, const std::vector<std::vector<std::byte>>& bad = {}) {
    auto tx = platform::UdpSocket::open();
    // A failed ASSERT leaves only this helper. The calling test goes on and then fails on the
    // number of samples it collects.
    ASSERT_TRUE(tx) << tx.error();
    const auto tone = kt::make_tone(freq, amp, rate, static_cast<std::size_t>(rate * seconds));
    // The byte limit decides for wide samples: stereo 24-bit gives 1436 / 6 = 239 frames, while
    // mono 16-bit would allow 718 and is held to 256.
    const std::size_t per_packet = std::min<std::size_t>(256, 1436 / (h.channels * sample_bytes(type)));
    std::uint32_t counter = 0;
    for (std::size_t at = 0; at < tone.size(); at += per_packet, ++counter) {
        const auto n = std::min(per_packet, tone.size() - at);
        ASSERT_TRUE(tx->send_to(platform::UdpEndpoint{0x7f000001u, port},
                                packet(h, type, std::span<const float>(tone.data() + at, n), counter)));
        if (!bad.empty()) {
            // One bad packet follows each good one, and the counter walks through the list in
            // turn.
            ASSERT_TRUE(tx->send_to(platform::UdpEndpoint{0x7f000001u, port}, bad[counter % bad.size()]));
        }
        if (counter % 4 == 3) std::this_thread::sleep_for(1ms);  // stay well inside the receive buffer
    }
}

std::uint16_t free_port() {
    // Port 0 lets the system choose. The probe closes when the function returns, so that the
    // receiver can bind the same port; 0 is returned when no socket could be bound.
    auto probe = platform::UdpSocket::bind("0.0.0.0", 0);
    return probe ? probe->local_port() : 0;
}

// Waits until the buffer stops growing, then takes everything.
std::vector<float> collect(audio::AudioIn& in, std::size_t want) {
    std::vector<float> got;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // The deadline makes lost packets end in a count that is too small, not in a test that hangs.
    // Taking every 20 ms also keeps the shared buffer far from its bound.
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        auto part = in.samples->take();
        got.insert(got.end(), part.begin(), part.end());
        std::this_thread::sleep_for(20ms);
    }
    // The extra wait and the last take pick up samples beyond want, so that the tests' exact
    // counts also catch outputs that should not be there.
    std::this_thread::sleep_for(100ms);
    auto rest = in.samples->take();
    got.insert(got.end(), rest.begin(), rest.end());
    return got;
}

// Outputs a fresh resampler gives for `inputs` samples: the first comes once `half` inputs have passed.
std::size_t expected_outputs(double rate, std::size_t inputs) {
    const double step = rate / 12000;
    const double half = std::max(step, 1.0) * 20;
    // Output k needs the input at index k * step + half. For 24000 inputs at 48 kHz this gives
    // floor((23999 - 80) / 4) + 1 = 5980. inputs must be larger than half, or the difference turns
    // negative before the cast to an unsigned type.
    return static_cast<std::size_t>(std::floor((static_cast<double>(inputs) - 1 - half) / step)) + 1;
}

// Taking ints lets a list mix characters and numbers without a cast for each.
std::vector<std::byte> bytes(std::initializer_list<int> v) {
    std::vector<std::byte> out;
    for (int b : v) out.push_back(static_cast<std::byte>(b));
    return out;
}

}  // namespace

// ---- source texts

TEST(VbanTarget, ParsesPortAndStreamWithTheirWhiteSpace) {
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t port;
        const char* stream;
    };
    // Only the first colon after the port separates, so "6980:a:b" names the stream "a:b". Port
    // 65535 is the last that fits in 16 bits. In the refused rows port and stream are not looked
    // at.
    const Case cases[] = {
        {"VBAN: 6980 : Stream1 ", true, 6980, "Stream1"},
        {"VBAN:+6980", true, 6980, ""},
        {"VBAN:6980:", true, 6980, ""},
        {"VBAN:6980", true, 6980, ""},
        {"VBAN:6980:a:b", true, 6980, "a:b"},
        {"VBAN:0", true, 0, ""},
        {"VBAN:65535:x", true, 65535, "x"},
        {"VBAN:65536", false, 0, ""},
        {"vban:6980", false, 0, ""},
        {"VBAN:", false, 0, ""},
        {"VBAN:+", false, 0, ""},
        {"VBAN:-", false, 0, ""},
        {"VBAN:-5", false, 0, ""},
        {"VBAN:69a0", false, 0, ""},
        {"VBAN", false, 0, ""},
        {"USB Audio CODEC", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = audio::vban_target(c.text);
        // Stops the test here on a mismatch, so that t is read only when it holds a value.
        ASSERT_EQ(t.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(t->port, c.port);
            EXPECT_EQ(t->stream, c.stream);
        }
    }
}

TEST(VbanTarget, SourceTextsAndLabels) {
    // A name of blanks counts as no name and leaves out the second colon; vban_target reads such a
    // text back with an empty stream.
    EXPECT_EQ(audio::vban_device(6980, "  "), "VBAN:6980");
    EXPECT_EQ(audio::vban_device(6980, " Stream1"), "VBAN:6980:Stream1");
    EXPECT_EQ(audio::device_label("VBAN:6980:Stream1"), "Rete VBAN \"Stream1\" (porta 6980)");
    EXPECT_EQ(audio::device_label("VBAN:6980"), "Rete VBAN (porta 6980)");
    EXPECT_EQ(audio::device_label("USB Audio CODEC"), "USB Audio CODEC");
}

// ---- packets

TEST(VbanParse, HeaderBytesDecideWhatIsTaken) {
    struct Case {
        std::uint8_t rate_byte;
        std::uint8_t format_byte;
        bool ok;
        std::uint32_t rate;
    };
    // The low five bits of the rate byte choose the rate, with 0x14 the last one known, and a bit
    // above them, as in 0x23, gets the packet refused. In the format byte the low three bits are
    // the sample type, of which 6 and 7 are refused; bit 0x08 is ignored, but 0x10 is not.
    const Case cases[] = {
        {0x03, 0x01, true, 48000}, {0x10, 0x01, true, 44100}, {0x00, 0x01, true, 6000},  {0x14, 0x01, true, 705600},
        {0x23, 0x01, false, 0},    {0x15, 0x01, false, 0},    {0x03, 0x09, true, 48000}, {0x03, 0x11, false, 0},
        {0x03, 0x06, false, 0},    {0x03, 0x07, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.rate_byte) << "/" << int(c.format_byte));
        VbanHeader h;
        h.rate_byte = c.rate_byte;
        // The samples stay 16-bit whatever this says, which suits the accepted rows, as they all
        // carry type 1.
        h.format_byte = c.format_byte;
        const float x[] = {0.5f};
        const auto p = audio::vban_parse(packet(h, VbanType::I16, x));
        ASSERT_EQ(p.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(p->rate, c.rate);
            ASSERT_EQ(p->samples.size(), 1u);
            EXPECT_NEAR(p->samples[0], 0.5f, 1e-4f);
        }
    }
}

TEST(VbanParse, ShortOrForeignDatagramsAreIgnored) {
    VbanHeader h;
    auto p = header_bytes(h);
    EXPECT_TRUE(audio::vban_parse(p));  // a header alone: no samples
    // One byte less than the 28 of the header is enough for a refusal.
    p.pop_back();
    EXPECT_FALSE(audio::vban_parse(p));
    auto wrong_magic = header_bytes(h);
    wrong_magic[0] = std::byte{'X'};
    EXPECT_FALSE(audio::vban_parse(wrong_magic));
    EXPECT_FALSE(audio::vban_parse({}));
}

TEST(VbanParse, SampleTypesConvertToFloat) {
    VbanHeader h;
    auto p = header_bytes(h, VbanType::I24);
    // The two ends of the 24-bit range, low byte first: 0x800000 is -8388608 and must give exactly
    // -1, while 0x7FFFFF is 8388607 and stays just below 1. That fixes the divisor at 2^23.
    for (int b : {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}) p.push_back(static_cast<std::byte>(b));
    auto got = audio::vban_parse(p);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->samples.size(), 2u);
    EXPECT_EQ(got->samples[0], -1.0f);
    EXPECT_LT(got->samples[1], 1.0f);
    EXPECT_GT(got->samples[1], 0.9999f);

    struct Case {
        VbanType type;
        float tolerance;
    };
    // Both test values are exact in binary, so the float types must return them unchanged. The
    // integer types lose a little in rounding: as U8, -0.75 is sent as 33 and reads back near
    // -0.742.
    for (const Case c : {Case{VbanType::U8, 0.01f}, Case{VbanType::I16, 1e-4f}, Case{VbanType::I32, 1e-6f},
                         Case{VbanType::F32, 0.0f}, Case{VbanType::F64, 0.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        VbanHeader t;
        const float x[] = {-0.75f, 0.25f};
        auto q = audio::vban_parse(packet(t, c.type, x));
        ASSERT_TRUE(q);
        ASSERT_EQ(q->samples.size(), 2u);
        EXPECT_NEAR(q->samples[0], -0.75f, c.tolerance);
        EXPECT_NEAR(q->samples[1], 0.25f, c.tolerance);
    }
}

TEST(VbanParse, TrailingPartialSampleBytesAndTheNameField) {
    VbanHeader h;
    h.channels = 2;
    h.name = "abcdefghijklmnop";  // all 16 bytes, no terminating zero
    std::vector<float> mono(256, 0.1f);
    auto p = packet(h, VbanType::I16, mono);
    // 256 frames of two channels with two bytes each make 1024 bytes after the header.
    ASSERT_EQ(p.size(), 28u + 4 * 256);
    // Three bytes are one 16-bit sample and a half, so the total is no longer a whole number of
    // stereo frames.
    for (int i = 0; i < 3; ++i) p.push_back(std::byte{0x7f});
    auto got = audio::vban_parse(p);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->channels, 2u);
    EXPECT_EQ(got->samples.size(), 2u * 256 + 1);  // one more whole 16-bit sample, then a lone byte
    EXPECT_EQ(got->name, "abcdefghijklmnop");

    // The byte 0xFF cannot occur in UTF-8, so it must come back as the replacement character.
    h.name = std::string("ab\xff", 3);
    got = audio::vban_parse(packet(h, VbanType::I16, mono));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "ab\uFFFD");
}

// ---- the receiver

TEST(VbanReceiver, StreamsOfEveryFormatAndSeveralRatesReachTheBufferAt12kHz) {
    struct Case {
        std::uint8_t rate_byte;
        double rate;
        VbanType type;
        unsigned channels;
    };
    // The rates cover whole steps of 4, 2 and 1 inputs per output as well as the fractional 3.675
    // and 1.333, with mono and stereo mixed in.
    const Case cases[] = {
        {0x03, 48000, VbanType::I16, 1}, {0x10, 44100, VbanType::I24, 2}, {0x02, 24000, VbanType::I32, 1},
        {0x01, 12000, VbanType::F32, 2}, {0x08, 16000, VbanType::I16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::uint16_t port = free_port();
        auto in = audio::start("VBAN:" + std::to_string(port) + ":Stream1");
        ASSERT_TRUE(in) << in.error();
        // Read before any packet has been sent, so this value does not follow the rate of the
        // case.
        EXPECT_EQ(in->rate, 48000u);
        EXPECT_EQ(in->keep.kind, audio::KeepKind::Vban);
        EXPECT_EQ(in->label, "Rete VBAN \"Stream1\" (porta " + std::to_string(port) + ")");

        VbanHeader h;
        h.rate_byte = c.rate_byte;
        h.channels = static_cast<std::uint8_t>(c.channels);
        send_tone(port, h, c.type, c.rate, 1000.0, 0.5, 0.5);
        const auto inputs = static_cast<std::size_t>(c.rate * 0.5);
        const auto got = collect(*in, expected_outputs(c.rate, inputs));
        ASSERT_EQ(got.size(), expected_outputs(c.rate, inputs));
        // Leaves out 200 outputs at each end, so that the filling of the filter and the edge of
        // the tone do not disturb the fit.
        const std::span<const float> settled(got.data() + 200, got.size() - 400);
        const auto fit = kt::fit_tone(settled, audio::kRxRate);
        EXPECT_NEAR(fit.freq_hz, 1000.0, 0.2);
        EXPECT_NEAR(fit.amplitude, 0.5, 0.01);
    }
}

TEST(VbanReceiver, TheStreamFilterIgnoresCaseButNotOtherNames) {
    const std::uint16_t port = free_port();
    auto in = audio::start("VBAN:" + std::to_string(port) + ":stream1");
    ASSERT_TRUE(in) << in.error();
    auto tx = platform::UdpSocket::open();
    ASSERT_TRUE(tx);
    const std::vector<float> block(240, 0.25f);
    std::size_t sent_inputs = 0;
    const std::pair<const char*, bool> names[] = {{"Stream1", true},   {"STREAM1", true}, {"stream1", true},
                                                  {"Stream10", false}, {"Stream", false}, {"other", false}};
    for (const auto& [name, wanted] : names) {
        VbanHeader h;
        h.rate_byte = 1;  // 12000: one output per input
        h.name = name;
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(tx->send_to(platform::UdpEndpoint{0x7f000001u, port}, packet(h, VbanType::F32, block)));
        }
        if (wanted) sent_inputs += 10 * block.size();
    }
    // Thirty wanted packets of 240 samples make 7200 inputs, and the 20 of the filter's half-width
    // are missing only once. A resampler that began again at each new spelling, or let a foreign
    // stream in, would give another count.
    const auto got = collect(*in, sent_inputs - 20);
    EXPECT_EQ(got.size(), sent_inputs - 20);
}

TEST(VbanReceiver, AnyStreamIsTakenWithoutAName) {
    const std::uint16_t port = free_port();
    auto in = audio::start("VBAN:" + std::to_string(port));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->label, "Rete VBAN (porta " + std::to_string(port) + ")");
    VbanHeader h;
    h.rate_byte = 1;
    h.name = "whatever";
    send_tone(port, h, VbanType::F32, 12000, 500, 0.5, 0.2);
    // 0.2 s at 12 kHz are 2400 inputs, again less the half-width of 20.
    EXPECT_EQ(collect(*in, 2400 - 20).size(), 2400u - 20u);
}

TEST(VbanReceiver, BadPacketsBetweenGoodOnesAreIgnored) {
    const std::uint16_t port = free_port();
    auto in = audio::start("VBAN:" + std::to_string(port) + ":Stream1");
    ASSERT_TRUE(in);
    VbanHeader good;
    // Each of these four differs from a good header in one byte, so a packet that gets through
    // points to the check that let it pass.
    auto sub_protocol = header_bytes(good);
    sub_protocol[4] = std::byte{0x23};
    auto codec = header_bytes(good);
    codec[7] = std::byte{0x11};
    auto type6 = header_bytes(good);
    type6[7] = std::byte{0x06};
    auto big_rate = header_bytes(good);
    big_rate[4] = std::byte{0x15};
    for (auto* p : {&sub_protocol, &codec, &type6, &big_rate}) {
        // The payload matters: without it, a packet wrongly taken would add no samples and the
        // count below would not show it.
        for (int i = 0; i < 64; ++i) p->push_back(std::byte{0x40});
    }
    // The last three are a header cut off after 7 bytes, the magic reversed, and a datagram larger
    // than any the sender makes.
    const std::vector<std::vector<std::byte>> bad = {sub_protocol,
                                                     codec,
                                                     type6,
                                                     big_rate,
                                                     bytes({'V', 'B', 'A', 'N', 3, 0, 0}),
                                                     bytes({'N', 'A', 'B', 'V'}),
                                                     std::vector<std::byte>(3000, std::byte{0x41})};
    // 24000 samples go out in 94 packets, so each of the seven bad ones is sent at least 13 times.
    send_tone(port, good, VbanType::I16, 48000, 1000, 0.5, 0.5, bad);
    const auto got = collect(*in, expected_outputs(48000, 24000));
    // The same count as for a clean stream: a bad packet must neither add samples nor restart the
    // filter.
    ASSERT_EQ(got.size(), expected_outputs(48000, 24000));
    const auto fit = kt::fit_tone(std::span<const float>(got.data() + 200, got.size() - 400), audio::kRxRate);
    EXPECT_NEAR(fit.freq_hz, 1000.0, 0.2);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.01);
}

TEST(VbanReceiver, DroppingTheHandleFreesThePortAtOnce) {
    const std::uint16_t port = free_port();
    const std::string source = "VBAN:" + std::to_string(port);
    auto first = audio::start(source);
    ASSERT_TRUE(first);
    auto busy = audio::start(source);
    ASSERT_FALSE(busy);
    // A prefix test, as the system's own reason follows the colon.
    EXPECT_EQ(busy.error().rfind("porta " + std::to_string(port) + " occupata: ", 0), 0u) << busy.error();

    const auto t0 = std::chrono::steady_clock::now();
    { auto gone = std::move(*first); }
    // The handle is destroyed at the end of the block above, so this bounds the time its
    // destructor takes to shut the receiver down.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 400ms);
    // Binding again straight away, with no wait or retry, succeeds only if the port was already
    // free when the destructor returned.
    auto again = audio::start(source);
    EXPECT_TRUE(again) << again.error();
}

TEST(VbanReceiver, AStreamChangingItsRateRestartsTheResampling) {
    const std::uint16_t port = free_port();
    auto in = audio::start("VBAN:" + std::to_string(port));
    ASSERT_TRUE(in);
    VbanHeader h12;
    h12.rate_byte = 1;
    send_tone(port, h12, VbanType::F32, 12000, 1000, 0.5, 0.25);
    VbanHeader h48;
    send_tone(port, h48, VbanType::F32, 48000, 1000, 0.5, 0.25);
    // Each part pays for its own start: 3000 - 20 = 2980 outputs at 12 kHz and floor((11999 - 80)
    // / 4) + 1 = 2980 at 48 kHz, together 5960. Going on with the old filter would give a
    // different sum.
    const std::size_t want = expected_outputs(12000, 3000) + expected_outputs(48000, 12000);
    EXPECT_EQ(collect(*in, want).size(), want);
}
