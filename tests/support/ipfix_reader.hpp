/*
 * Walks the bytes once with a single cursor: a fixed 16-byte header, then one set after another,
 * each handled by its id. Small lambdas share that cursor and the result; `need` guards the reads
 * inside sets, since the integer readers check no bounds themselves. The first fault stops the
 * walk, and what was read before it stays in the result, so a caller must look at `error` before
 * trusting the other fields.
 */
#pragma once
// Reads a PSK Reporter datagram back, independently of the writer: header, sets and their padding, the
// receiver record and the sender records. Any fault of the layout is reported as an error text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyb_wom::testing {

struct IpfixSpot {
    std::string call, grid, mode;
    std::uint32_t freq_hz = 0;
    std::int8_t snr = 0;
    std::uint8_t source = 0;
    std::uint32_t time = 0;
};

struct IpfixDatagram {
    std::uint16_t version = 0, length = 0;
    std::uint32_t export_time = 0, sequence = 0, domain_id = 0;
    std::vector<std::uint16_t> set_ids;
    std::vector<std::uint8_t> templates;  // the bytes of the two template sets, when present
    std::vector<std::string> receiver;    // call, locator, software, antenna
    std::vector<IpfixSpot> spots;
    std::string error;  // empty when the layout is sound
};

inline IpfixDatagram read_ipfix(const std::vector<std::uint8_t>& d) {
    IpfixDatagram out;
    std::size_t pos = 0;
    // Keeps only the first fault, since later ones usually follow from it; the position is where
    // the cursor stood then.
    auto fail = [&](std::string why) {
        if (out.error.empty()) out.error = why + " at " + std::to_string(pos);
    };
    auto need = [&](std::size_t n, std::size_t end) {
        if (pos + n > end) {
            fail("short");
            return false;
        }
        return true;
    };
    auto u8 = [&]() { return d[pos++]; };
    auto u16 = [&]() {
        // Network byte order: bytes 0x99 0x92 give 0x9992.
        std::uint16_t v = static_cast<std::uint16_t>(d[pos] << 8 | d[pos + 1]);
        pos += 2;
        return v;
    };
    auto u32 = [&]() {
        // The high half is read in its own statement because the operands of `|` have no fixed
        // evaluation order.
        std::uint32_t v = static_cast<std::uint32_t>(u16()) << 16;
        return v | u16();
    };
    // One length byte, then that many characters; a length of 0 is a valid empty text and sets no
    // error.
    auto text = [&](std::size_t end) {
        if (!need(1, end)) return std::string();
        const std::size_t n = u8();
        if (!need(n, end)) return std::string();
        std::string t(d.begin() + static_cast<std::ptrdiff_t>(pos), d.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return t;
    };
    if (d.size() < 16) {
        fail("no header");
        return out;
    }
    out.version = u16();
    out.length = u16();
    out.export_time = u32();
    out.sequence = u32();
    out.domain_id = u32();
    if (out.length != d.size()) fail("length field");
    while (pos < d.size() && out.error.empty()) {
        const std::size_t start = pos;
        if (!need(4, d.size())) break;
        const std::uint16_t id = u16();
        const std::uint16_t len = u16();
        out.set_ids.push_back(id);
        const std::size_t end = start + len;
        // A length counts the set's own 4-byte header. Without the lower bound, a template set of
        // length 0 would leave the cursor in place and loop forever.
        if (len < 4 || len % 4 != 0 || end > d.size()) {
            fail("set length");
            break;
        }
        if (id == 2 || id == 3) {
            out.templates.insert(out.templates.end(), d.begin() + static_cast<std::ptrdiff_t>(start),
                                 d.begin() + static_cast<std::ptrdiff_t>(end));
            pos = end;
            continue;
        }
        if (id == 0x9992) {
            for (int i = 0; i < 4; ++i) out.receiver.push_back(text(end));
        } else if (id == 0x9993) {
            // Records follow one another until only padding (fewer than 4 zero bytes) is left.
            while (end - pos >= 4 && out.error.empty()) {
                IpfixSpot s;
                s.call = text(end);
                // Four bytes of frequency and one of signal report, checked together.
                if (!need(5, end)) break;
                s.freq_hz = u32();
                s.snr = static_cast<std::int8_t>(u8());
                s.mode = text(end);
                if (!need(1, end)) break;
                s.source = u8();
                s.grid = text(end);
                if (!need(4, end)) break;
                s.time = u32();
                out.spots.push_back(s);
            }
        } else {
            fail("unknown set");
            break;
        }
        // Padding to a multiple of 4 is at most 3 bytes: 29 bytes of header and content make a set
        // of 32 with 3 zeros.
        if (end - pos >= 4) fail("set too long");
        while (pos < end)
            if (u8() != 0) fail("padding not zero");
    }
    return out;
}

}  // namespace kyb_wom::testing
