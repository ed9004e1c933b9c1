/*
 * Replaces and appends to files with POSIX calls, reporting success only after the bytes are
 * flushed. A replacement is written to the temporary path from write_paths, flushed, closed and
 * then renamed over the target, after which the folder is flushed too. An append works in place
 * and keeps the old length so that it can cut the file back. Errors are held as errno values until
 * the cleanup is done.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.hpp"

namespace kyb_wom::platform {

namespace {

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        // write may take only part of the bytes, so the rest goes round again: of 10 bytes with 4
        // accepted, 6 remain. An interrupted call is repeated.
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The reasons a file write fails in practice, in the program's language; the C library speaks English here.
std::string write_error_text(int err) {
    switch (err) {
        case ENOSPC:
            return "spazio esaurito sul disco";
        case EDQUOT:
            return "quota disco superata";
        case EACCES:
        case EPERM:
            return "permesso negato";
        case EROFS:
            return "file system di sola lettura";
        case ENOENT:
            return "cartella inesistente";
        case ENOTDIR:
            return "un elemento del percorso non è una cartella";
        case EISDIR:
            return "al posto del file c'è una cartella";
        case EIO:
            return "errore di lettura/scrittura del disco";
        default:
            return std::strerror(err);
    }
}

// Makes a rename in this folder durable. It is best effort: a folder that cannot be opened is
// skipped, and a bare file name has an empty parent, which means the current folder.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

util::Status write_file_atomic(const std::filesystem::path& link, std::string_view content,
                               std::string_view temp_suffix) {
    auto paths = write_paths(link, temp_suffix);
    if (!paths) return util::Err{paths.error()};
    const auto& [file, tmp] = *paths;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return util::Err{write_error_text(errno)};
    // A file made read-only on purpose stays read-only after the rewrite.
    struct stat old {};
    // fchmod ignores the umask, so the old bits arrive exactly: mode 0100444 & 07777 gives 0444.
    // The descriptor is already open, so losing write permission does not stop the writes.
    bool ok = ::stat(file.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && write_all(fd, content) && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return util::Err{write_error_text(err)};
    }
    sync_folder(file.parent_path());
    return util::ok_status();
}

util::Status append_file(const std::filesystem::path& file, std::string_view first, std::string_view content) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return util::Err{write_error_text(errno)};
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // The flush comes last and covers both texts; `first` is skipped once the file has any bytes.
    ok = ok && (st.st_size > 0 || write_all(fd, first)) && write_all(fd, content) && ::fsync(fd) == 0;
    const int err = errno;
    // Half a record at the end would spoil the next one appended.
    if (!ok && ::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
    if (::close(fd) != 0 && ok) return util::Err{write_error_text(errno)};
    if (!ok) return util::Err{write_error_text(err)};
    return util::ok_status();
}

util::Status copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return util::Err{ec.message()};
    return util::ok_status();
}

}  // namespace kyb_wom::platform
