// Any byte string given to the packer yields 77 bits or one of its three error texts, and the tone
// sequences agree with it; anything else (or a crash) is a finding.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encode/encode.hpp"

namespace {

bool known_error(const std::string& e) {
    return e == "messaggio vuoto" || e.starts_with("testo libero troppo lungo (max 13 caratteri): ") ||
           e.starts_with("carattere non ammesso: ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyb_wom::encode;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bits = pack77(text);
    if (bits.ok()) {
        if (bits->size() != 77) __builtin_trap();
        for (auto b : *bits) {
            if (b > 1) __builtin_trap();
        }
    } else if (!known_error(bits.error())) {
        __builtin_trap();
    }
    const auto ft8 = tones(text, MODE_FT8);
    const auto ft4 = tones(text, MODE_FT4);
    if (ft8.ok() != bits.ok() || ft4.ok() != bits.ok()) __builtin_trap();
    if (ft8.ok() && (ft8->size() != FT8_SYMBOLS || ft4->size() != FT4_SYMBOLS)) __builtin_trap();
    if (!ft8.ok() && (ft8.error() != bits.error() || ft4.error() != bits.error())) __builtin_trap();
    return 0;
}
