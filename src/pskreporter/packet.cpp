// The IPFIX datagram of PSK Reporter: message header, the two templates when they are due, the receiver
// record and the sender records. Every integer is big-endian.

#include <algorithm>
#include <string_view>

#include "pskreporter/pskreporter.hpp"

namespace kyb_wom::pskreporter {

namespace {

constexpr std::uint16_t IPFIX_VERSION = 10;
constexpr std::uint16_t OPTIONS_TEMPLATE_SET = 3;
constexpr std::uint16_t TEMPLATE_SET = 2;
constexpr std::uint16_t RECEIVER_TEMPLATE = 0x9992;
constexpr std::uint16_t SENDER_TEMPLATE = 0x9993;
constexpr std::uint32_t ENTERPRISE = 30351;
constexpr std::uint16_t VARIABLE = 0xFFFF;
// In IPFIX a length byte of 255 announces a longer length form, so 254 is the most that one length
// byte can state.
constexpr std::size_t MAX_TEXT = 254;

// A template entry. The top bit of `id` marks an enterprise-specific element, and a length of
// 0xFFFF means that each value carries its own length byte.
struct Field {
    std::uint16_t id;
    std::uint16_t length;
};
// Must match the order in which `packet` writes the receiver record: call, grid, software,
// antenna.
constexpr Field RECEIVER_FIELDS[] = {{0x8002, VARIABLE}, {0x8004, VARIABLE}, {0x8008, VARIABLE}, {0x8009, VARIABLE}};
// Must match the sender record in `packet` in order and width: call, frequency (4), signal report
// (1), mode, information source (1), grid, time (4). A collector decodes the values by this list
// alone.
constexpr Field SENDER_FIELDS[] = {{0x8001, VARIABLE}, {0x8005, 4},        {0x8006, 1}, {0x800A, VARIABLE},
                                   {0x800B, 1},        {0x8003, VARIABLE}, {150, 4}};

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    // One length byte and at most 254 bytes of the text, never cutting a UTF-8 character in two.
    void text(std::string_view t) {
        std::size_t n = std::min(t.size(), MAX_TEXT);
        // Steps back while the first byte left out is a continuation byte. With a two-byte
        // character at 253 and 254 in a longer text, n goes from 254 to 253 and the whole
        // character is left out.
        if (n < t.size())
            while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
        u8(static_cast<std::uint8_t>(n));
        out_.insert(out_.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void field(const Field& f) {
        u16(f.id);
        u16(f.length);
        // The enterprise number follows only ids with the top bit set, so field 150 takes 4 bytes
        // and the others 8.
        if (f.id & 0x8000) u32(ENTERPRISE);
    }
    // Starts a set; `end_set` pads it to a multiple of four and writes its length.
    std::size_t begin_set(std::uint16_t id) {
        // An offset stays valid when the vector reallocates, which a pointer to the length would
        // not.
        const std::size_t at = out_.size();
        u16(id);
        u16(0);
        return at;
    }
    // The length covers the set header and the padding: 17 bytes so far become 20, and 20 is
    // written at `at + 2`.
    void end_set(std::size_t at) {
        while ((out_.size() - at) % 4 != 0) u8(0);
        put16(at + 2, static_cast<std::uint16_t>(out_.size() - at));
    }
    void put16(std::size_t at, std::uint16_t v) {
        out_[at] = static_cast<std::uint8_t>(v >> 8);
        out_[at + 1] = static_cast<std::uint8_t>(v);
    }

private:
    std::vector<std::uint8_t>& out_;
};

void write_templates(Writer& w) {
    const std::size_t options = w.begin_set(OPTIONS_TEMPLATE_SET);
    w.u16(RECEIVER_TEMPLATE);
    w.u16(std::size(RECEIVER_FIELDS));
    w.u16(0);  // scope field count
    for (const Field& f : RECEIVER_FIELDS) w.field(f);
    w.end_set(options);
    const std::size_t plain = w.begin_set(TEMPLATE_SET);
    w.u16(SENDER_TEMPLATE);
    w.u16(std::size(SENDER_FIELDS));
    for (const Field& f : SENDER_FIELDS) w.field(f);
    w.end_set(plain);
}

}  // namespace

// Set and message lengths are 16-bit, so the caller must keep the datagram below 65,536 bytes.
// With no spots the result is the fixed part alone, which `flush` measures to size its batches.
std::vector<std::uint8_t> packet(const Station& station, const std::vector<Spot>& spots, bool templates,
                                 std::uint32_t sequence, std::uint32_t domain_id, std::uint32_t export_time) {
    std::vector<std::uint8_t> out;
    out.reserve(1400);
    Writer w(out);
    w.u16(IPFIX_VERSION);
    w.u16(0);
    w.u32(export_time);
    w.u32(sequence);
    w.u32(domain_id);
    if (templates) write_templates(w);

    const std::size_t receiver = w.begin_set(RECEIVER_TEMPLATE);
    w.text(station.call);
    w.text(station.grid);
    w.text(station.software);
    w.text(station.antenna);
    w.end_set(receiver);

    if (!spots.empty()) {
        const std::size_t senders = w.begin_set(SENDER_TEMPLATE);
        for (const Spot& s : spots) {
            w.text(s.call);
            w.u32(s.freq_hz);
            // One signed byte on the wire: -15 becomes 0xF1, and -200 is held at -128 instead of
            // wrapping to a positive value.
            w.u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(s.snr, -128, 127))));
            w.text(s.mode);
            w.u8(1);  // information source: automatically extracted
            w.text(s.grid);
            w.u32(s.time);
        }
        w.end_set(senders);
    }
    // Fills in the zero written after the version, now that the total, including the 16-byte
    // message header, is known.
    w.put16(2, static_cast<std::uint16_t>(out.size()));
    return out;
}

}  // namespace kyb_wom::pskreporter
