// Secrets sealed with the Windows per-user data protection (DPAPI): only the same user on the same machine
// can open them.
#include <windows.h>
// These need <windows.h> before them.
#include <dpapi.h>

#include "platform/win_text.hpp"
// dpapi.h needs windows.h first.

#include <string>
#include <vector>

#include "platform/protect.hpp"

namespace kyb_wom::platform {

namespace {

// Differs from the POSIX scheme, so a value carried over from there is reported as another
// system's rather than as damaged.
constexpr std::string_view SCHEME = "dpapi1:";

std::string to_hex(const BYTE* data, DWORD size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (DWORD i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Accepts just what to_hex() writes: pairs of lowercase digits. Uppercase letters or an odd length
// give nullopt.
std::optional<std::vector<BYTE>> from_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<BYTE> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "af" this is 10 * 16 + 15 = 175, the byte to_hex() writes as that pair.
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return out;
}

}  // namespace

util::Result<std::string> protect(std::string_view plain) {
    // The API takes a non-const pointer but only reads the input.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    // With CRYPTPROTECT_UI_FORBIDDEN the call fails instead of showing a prompt. On success
    // Windows allocates out.pbData, which must be released with LocalFree.
    if (!CryptProtectData(&in, L"KYB-WOM", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return util::Err{win_error_text()};
    std::string text = std::string(PROTECTED_PREFIX) + std::string(SCHEME) + to_hex(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return text;
}

util::Result<std::string> unprotect(std::string_view text) {
    if (!is_protected(text)) return util::Err{"valore non protetto"};
    text.remove_prefix(PROTECTED_PREFIX.size());
    if (text.substr(0, SCHEME.size()) != SCHEME) return util::Err{"valore protetto di un altro sistema"};
    auto sealed = from_hex(text.substr(SCHEME.size()));
    if (!sealed) return util::Err{"valore protetto non valido"};
    DATA_BLOB in{static_cast<DWORD>(sealed->size()), sealed->data()};
    DATA_BLOB out{};
    // Fails for another user's value and for altered data alike, so both give this one message.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return util::Err{"valore protetto non leggibile da questo utente"};
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The decrypted buffer was allocated by Windows and is cleared before it is freed; the caller
    // gets the copy in `plain`.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

}  // namespace kyb_wom::platform
