// Secrets sealed with libsodium's secretbox under a per-user key file that only the owner can read. The key
// file lies in the user's data folder beside, not inside, the instance folders, so every instance shares it.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/datadir.hpp"
#include "platform/protect.hpp"

namespace kyb_wom::platform {

namespace {

// Names the sealing method after PROTECTED_PREFIX, so that unprotect() can tell a value made on
// another system from a damaged one.
constexpr std::string_view SCHEME = "sb1:";
constexpr const char* KEY_FILE = "KYB-WOM-chiave.key";
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::string sys_error(int err) { return std::strerror(err); }

util::Result<Key> read_key(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return util::Err{sys_error(errno)};
    Key key{};
    struct stat st {};
    // Checked on the open descriptor, so owner and rights belong to the very file that is read.
    // 077 covers the group and other bits: 0640 is refused, 0600 accepted.
    bool owner_only = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    ssize_t n = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (!owner_only) return util::Err{"file della chiave non protetto"};
    if (n != static_cast<ssize_t>(key.size())) return util::Err{"file della chiave non valido"};
    return key;
}

// Writes a fresh key beside the final name and links it into place, so that two instances starting together
// agree on one key and no reader ever sees a half-written file.
util::Result<Key> create_key(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    Key key{};
    randombytes_buf(key.data(), key.size());
    std::filesystem::path tmp = path;
    // The process id keeps instances from writing the same temporary file.
    tmp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return util::Err{sys_error(errno)};
    // fchmod sets the rights exactly, also when the temporary file was already there with others;
    // fsync puts the key on disk before link() gives it its final name.
    bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                   ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!written) {
        ::unlink(tmp.c_str());
        return util::Err{sys_error(err)};
    }
    int linked = ::link(tmp.c_str(), path.c_str());
    err = errno;
    ::unlink(tmp.c_str());
    // EEXIST means another instance linked its key first; that key wins, and read_key() returns it
    // instead of the one made here.
    if (linked != 0 && err != EEXIST) return util::Err{sys_error(err)};
    return read_key(path);
}

std::mutex key_mutex;

util::Result<Key> user_key(bool create) {
    std::lock_guard lock(key_mutex);
    // Must come before the other libsodium calls; it returns 1, not an error, when already done.
    if (sodium_init() < 0) return util::Err{"libsodium non disponibile"};
    auto root = user_data_root();
    if (!root) return util::Err{"cartella dati non trovata"};
    auto path = *root / KEY_FILE;
    std::error_code ec;
    // With `create` false a missing file is an error: a fresh key could not open values sealed
    // earlier.
    if (!std::filesystem::exists(path, ec) && create) return create_key(path);
    return read_key(path);
}

std::string to_base64(const std::vector<unsigned char>& bytes) {
    // The macro counts the final NUL: 50 bytes give 69, and the resize leaves 68 characters.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
    std::vector<unsigned char> out(text.size());
    std::size_t len = 0;
    // With no end pointer given, libsodium refuses text that it cannot decode to its end.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace

util::Result<std::string> protect(std::string_view plain) {
    auto key = user_key(true);
    if (!key) return util::Err{key.error()};
    // Layout: nonce, then authentication tag, then ciphertext of the same length as `plain`. A
    // 10-byte secret takes 24 + 16 + 10 = 50 bytes. The nonce is random for each call, so sealing
    // the same secret twice gives different text.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, key->data());
    sodium_memzero(key->data(), key->size());
    return std::string(PROTECTED_PREFIX) + std::string(SCHEME) + to_base64(sealed);
}

util::Result<std::string> unprotect(std::string_view text) {
    if (!is_protected(text)) return util::Err{"valore non protetto"};
    text.remove_prefix(PROTECTED_PREFIX.size());
    if (text.substr(0, SCHEME.size()) != SCHEME) return util::Err{"valore protetto di un altro sistema"};
    auto sealed = from_base64(text.substr(SCHEME.size()));
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Guards the subtraction below, which would wrap round for shorter data; a size of exactly the
    // overhead is an empty secret.
    if (!sealed || sealed->size() < overhead) return util::Err{"valore protetto non valido"};
    auto key = user_key(false);
    if (!key) return util::Err{key.error()};
    std::string plain(sealed->size() - overhead, '\0');
    const unsigned char* nonce = sealed->data();
    int opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   sealed->size() - crypto_secretbox_NONCEBYTES, nonce, key->data());
    sodium_memzero(key->data(), key->size());
    // Opening fails for a different key and for altered data alike, so both give this one message.
    if (opened != 0) return util::Err{"valore protetto non leggibile da questo utente"};
    return plain;
}

}  // namespace kyb_wom::platform
