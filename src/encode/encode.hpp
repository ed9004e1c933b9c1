#pragma once
// FT8/FT4/FT2 message coding: 77-bit packing, call fields and hashes, CRC-14 and LDPC (174,91)
// coding, channel symbols and GFSK waveforms. Every function is pure and keeps no state, so the
// GUI thread and decoder threads may call them at the same moment.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encode/u128.hpp"
#include "util/result.hpp"

namespace kyb_wom::encode {

// A bit list: one byte (0 or 1) per bit, in transmission order; fields most significant bit first.
using Bits = std::vector<std::uint8_t>;
// Channel symbols, one byte each: 0–7 for FT8, 0–3 for FT4 and FT2.
using Symbols = std::vector<std::uint8_t>;

// Mode indices shared by tones() and waveform().
inline constexpr int MODE_FT8 = 0;
inline constexpr int MODE_FT4 = 1;
inline constexpr int MODE_FT2 = 2;

// ---- Call fields and hashes

// 28-bit call field of one upper-case word: DE/QRZ/CQ, CQ_nnn, CQ_ABCD, <hashed call> or a standard call.
// Errors: "CQ non valido: {}", "nominativo non standard: {}", "nominativo non valido: {}".
util::Result<std::uint32_t> pack28(std::string_view word);
// The call without one trailing /R or /P when the rest has the standard form, otherwise nothing.
std::optional<std::string> base_call(std::string_view call);
// Whether a call (any case, any surrounding blanks) fits the standard call field; otherwise it
// travels in angle brackets as a hash.
bool is_standard_call(std::string_view call);
// Content test of a hashed call: 3–11 characters of A–Z, 0–9 and "/", at least one digit and one letter.
bool chkcall(std::string_view text);
// Hash of a call (trimmed, upper-cased) with `bits` bits (10, 12 or 22 in use; at most 32).
std::uint32_t hash_call(std::string_view call, unsigned bits);
// Code of a signal report text such as "-10" or "+05" (v + 35, or v + 136 for −50 to −31 dB).
// Reports outside −50 to +49 dB have no code of their own and give nothing.
std::optional<std::int32_t> parse_report(std::string_view text);
// The report a DXpedition message can carry for an SNR: −30 to +32 dB in steps of 2.
std::int32_t dxped_report(std::int32_t snr);
// Appends the n low bits of value, most significant first.
void push_bits(Bits& bits, U128 value, unsigned n);

// ---- Message packing

// The 77 message bits of a message text (any UTF-8), or one of the errors "messaggio vuoto",
// "testo libero troppo lungo (max 13 caratteri): {}", "carattere non ammesso: {}".
util::Result<Bits> pack77(std::string_view text);

// The steps of pack77, tried in this order on the normalised word list (upper case, CQ modifier
// joined as "CQ_x"); each gives the 77 bits or declines.
std::optional<Bits> pack_dxped(const std::vector<std::string>& words);        // type 0.1
std::optional<Bits> pack_standard(const std::vector<std::string>& words);     // types 1 and 2
std::optional<Bits> pack_contest(const std::vector<std::string>& words);      // types 5, 3, 0.3, 0.4
std::optional<Bits> pack_nonstandard(const std::vector<std::string>& words);  // type 4
// Free text (type 0.0) of the trimmed, upper-cased text, inner blanks as typed.
util::Result<Bits> pack_free_text(std::string_view text);

// ---- Channel coding and tone sequences

inline constexpr std::array<std::uint8_t, 7> FT8_SYNC{3, 1, 4, 0, 6, 5, 2};
inline constexpr std::array<std::size_t, 3> FT8_SYNC_POS{0, 36, 72};
inline constexpr std::size_t FT8_SYMBOLS = 79;
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> FT4_SYNC{{
    {0, 1, 3, 2},
    {1, 0, 2, 3},
    {2, 3, 1, 0},
    {3, 2, 0, 1},
}};
inline constexpr std::array<std::size_t, 4> FT4_SYNC_POS{0, 33, 66, 99};
inline constexpr std::size_t FT4_SYMBOLS = 103;

// CRC-14 (polynomial 0x2757) of the 77 message bits followed by 19 zero bits.
std::uint16_t crc14(const Bits& message);
// The 174-bit codeword: 77 message bits, 14 CRC bits, 83 LDPC parity bits. Missing message bits count as 0.
Bits encode174(const Bits& message);
// Channel symbols of a message: 79 for FT8 (mode 0), 103 for any other mode (FT4 layout, also FT2);
// or the packer's error text.
util::Result<Symbols> tones(std::string_view text, int mode);
// The 103 FT4/FT2 symbols of a message.
util::Result<Symbols> tones_ft4(std::string_view text);

// ---- Waveform synthesis

// Symbol length in seconds: 0.16 (FT8), 0.048 (FT4), 0.024 (FT2).
double symbol_seconds(int mode);
// Gaussian frequency pulse of bandwidth-time product bt at time t (in symbols).
double gfsk_pulse(double bt, double t);
// GFSK audio of a symbol list at base frequency f0 (Hz, the tone of symbol 0) and sample rate fs,
// peak amplitude 1. FT8: N·S samples; FT4/FT2: (N + 2)·S with a rise and a fall slot. Rates where a
// symbol is not a whole number of samples are made at 12000 Hz and resampled linearly. An invalid
// mode, a rate that is not positive or above 768000 Hz, a frequency that is not finite, or an empty
// FT8 list give no samples.
std::vector<float> waveform(std::span<const std::uint8_t> symbols, int mode, double f0, double fs);

}  // namespace kyb_wom::encode
