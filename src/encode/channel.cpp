// CRC-14 and LDPC (174,91) coding, and the FT8 and FT4/FT2 channel symbol layouts.

#include <algorithm>
#include <bit>

#include "encode/encode.hpp"
#include "encode/ldpc_generator.hpp"

namespace kyb_wom::encode {

namespace {

// The x^14 term is left out, as the register is 14 bits wide and that bit is dropped by the shift.
constexpr std::uint16_t CRC_POLYNOMIAL = 0x2757;
constexpr std::size_t MESSAGE_BITS = 77;
constexpr std::size_t CRC_BITS = 14;
constexpr std::size_t CODED_BITS = MESSAGE_BITS + CRC_BITS;  // 91
constexpr std::size_t CODEWORD_BITS = 174;

// Indexed by the three-bit value, giving the tone. Neighbouring tones differ in one bit (tone 3 is
// 010, tone 4 is 110), so mistaking a tone for its neighbour costs a single bit error.
constexpr std::array<std::uint8_t, 8> FT8_GRAY{0, 1, 3, 2, 5, 6, 4, 7};
constexpr std::array<std::uint8_t, 4> FT4_GRAY{0, 1, 3, 2};
constexpr std::string_view FT4_SCRAMBLE =
    "01001010010111101000100110110100101100001000101001111001010101011011111000101";
static_assert(FT4_SCRAMBLE.size() == MESSAGE_BITS);

// The 91 leading bits of a generator row as two words: bits 0–63 (bit 0 most significant) and 64–90.
struct RowMask {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

constexpr unsigned hex_value(char c) {
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
}

// Turns the hexadecimal generator rows into masks at compile time, one row for each of the 174 -
// 91 = 83 parity bits.
constexpr std::array<RowMask, 83> row_masks() {
    std::array<RowMask, 83> masks{};
    for (std::size_t r = 0; r < masks.size(); ++r) {
        for (std::size_t bit = 0; bit < CODED_BITS; ++bit) {
            // Four bits per character, most significant first. Bit 90 is in character 22 at shift
            // 1, so the lowest bit of that character is not used.
            const bool set = ((hex_value(LDPC_GENERATOR[r][bit / 4]) >> (3 - bit % 4)) & 1u) != 0;
            if (!set) continue;
            if (bit < 64) {
                masks[r].first |= std::uint64_t{1} << (63 - bit);
            } else {
                // Bit 64 goes to the top of the second word; encode174 packs its data the same
                // way, and the two layouts must stay equal for the AND to pair the right bits.
                masks[r].second |= std::uint64_t{1} << (63 - (bit - 64));
            }
        }
    }
    return masks;
}

constexpr std::array<RowMask, 83> ROW_MASKS = row_masks();

// Fills symbol positions from..to-1 with the data symbols from index first_data on.
void place_data(Symbols& out, std::span<const std::uint8_t> data, std::size_t from, std::size_t to,
                std::size_t first_data) {
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(first_data),
              data.begin() + static_cast<std::ptrdiff_t>(first_data + (to - from)),
              out.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

std::uint16_t crc14(const Bits& message) {
    std::uint16_t r = 0;
    for (std::size_t i = 0; i < 96; ++i) {
        // Positions from 77 on read as zero whatever the list holds, which lets encode174 pass its
        // whole 174-element codeword.
        const std::uint16_t b = i < MESSAGE_BITS && i < message.size() ? (message[i] & 1u) : 0;
        // The top bit is saved before the shift drops it, because it decides whether the
        // polynomial is subtracted (XOR) afterwards.
        const bool top = (r & 0x2000u) != 0;
        r = static_cast<std::uint16_t>(((r << 1) & 0x3FFEu) | b);
        if (top) r ^= CRC_POLYNOMIAL;
    }
    return r;
}

Bits encode174(const Bits& message) {
    Bits codeword(CODEWORD_BITS, 0);
    for (std::size_t i = 0; i < MESSAGE_BITS && i < message.size(); ++i) codeword[i] = message[i] & 1u;
    const std::uint16_t crc = crc14(codeword);
    for (std::size_t i = 0; i < CRC_BITS; ++i) codeword[MESSAGE_BITS + i] = (crc >> (CRC_BITS - 1 - i)) & 1u;

    RowMask data;
    for (std::size_t i = 0; i < CODED_BITS; ++i) {
        if (!codeword[i]) continue;
        if (i < 64) {
            data.first |= std::uint64_t{1} << (63 - i);
        } else {
            data.second |= std::uint64_t{1} << (63 - (i - 64));
        }
    }
    for (std::size_t r = 0; r < ROW_MASKS.size(); ++r) {
        // Each parity bit is the sum modulo 2 of the data bits its row selects: AND picks them,
        // and the lowest bit of the count is their parity.
        const int ones =
            std::popcount(ROW_MASKS[r].first & data.first) + std::popcount(ROW_MASKS[r].second & data.second);
        codeword[CODED_BITS + r] = static_cast<std::uint8_t>(ones & 1);
    }
    return codeword;
}

util::Result<Symbols> tones(std::string_view text, int mode) {
    if (mode != MODE_FT8) return tones_ft4(text);
    auto message = pack77(text);
    if (!message) return util::Err{message.error()};
    const Bits codeword = encode174(*message);

    // 58 symbols of 3 bits carry the 174 codeword bits.
    std::array<std::uint8_t, 58> data{};
    for (std::size_t k = 0; k < data.size(); ++k) {
        data[k] = FT8_GRAY[codeword[3 * k] * 4 + codeword[3 * k + 1] * 2 + codeword[3 * k + 2]];
    }
    Symbols out(FT8_SYMBOLS, 0);
    for (std::size_t pos : FT8_SYNC_POS) std::copy(FT8_SYNC.begin(), FT8_SYNC.end(), out.begin() + pos);
    // The sync blocks cover 0-6, 36-42 and 72-78, which leaves two gaps of 29 positions for the 58
    // data symbols.
    place_data(out, data, 7, 36, 0);
    place_data(out, data, 43, 72, 29);
    return out;
}

util::Result<Symbols> tones_ft4(std::string_view text) {
    auto message = pack77(text);
    if (!message) return util::Err{message.error()};
    Bits scrambled = *message;
    // Scrambling comes before encode174, so the CRC and the parity bits are computed over the
    // scrambled message and are not scrambled themselves.
    for (std::size_t i = 0; i < MESSAGE_BITS; ++i) scrambled[i] ^= static_cast<std::uint8_t>(FT4_SCRAMBLE[i] - '0');
    const Bits codeword = encode174(scrambled);

    // 87 symbols of 2 bits carry the 174 codeword bits.
    std::array<std::uint8_t, 87> data{};
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = FT4_GRAY[codeword[2 * k] * 2 + codeword[2 * k + 1]];
    Symbols out(FT4_SYMBOLS, 0);
    for (std::size_t s = 0; s < FT4_SYNC.size(); ++s) {
        std::copy(FT4_SYNC[s].begin(), FT4_SYNC[s].end(), out.begin() + FT4_SYNC_POS[s]);
    }
    // Each four-symbol sync block is followed by 29 data symbols, except the last one at 99-102.
    place_data(out, data, 4, 33, 0);
    place_data(out, data, 37, 66, 29);
    place_data(out, data, 70, 99, 58);
    return out;
}

}  // namespace kyb_wom::encode
