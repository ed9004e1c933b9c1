#pragma once
// An unsigned 128-bit value with the few operations the packer needs (base-N accumulation and
// bit extraction), so that no compiler extension such as unsigned __int128 is required.

#include <cstdint>

namespace kyb_wom::encode {

struct U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    constexpr U128() = default;
    constexpr U128(std::uint64_t value) : lo(value) {}  // NOLINT: widening is always exact
    constexpr U128(std::uint64_t high, std::uint64_t low) : hi(high), lo(low) {}

    // this · m + a, modulo 2^128.
    constexpr U128 mul_add(std::uint32_t m, std::uint32_t a) const {
        const std::uint64_t lo_lo = (lo & 0xFFFFFFFFu) * m + a;
        const std::uint64_t lo_hi = (lo >> 32) * m + (lo_lo >> 32);
        U128 out;
        out.lo = (lo_hi << 32) | (lo_lo & 0xFFFFFFFFu);
        out.hi = hi * m + (lo_hi >> 32);
        return out;
    }

    // Bit i (0 = least significant); bits at 128 and above are 0.
    constexpr bool bit(unsigned i) const {
        if (i >= 128) return false;
        return i < 64 ? ((lo >> i) & 1u) != 0 : ((hi >> (i - 64)) & 1u) != 0;
    }

    friend constexpr bool operator==(const U128&, const U128&) = default;
};

}  // namespace kyb_wom::encode
