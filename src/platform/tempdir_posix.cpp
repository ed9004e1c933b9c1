/*
 * Finds the temporary folder and turns a path into a folder for this user alone.
 * make_private_dir() first makes sure that something exists at the path, then opens it and checks
 * owner and rights on the descriptor. An existing folder goes through the same checks as a new
 * one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/datadir.hpp"
#include "platform/tempdir.hpp"

namespace kyb_wom::platform {

std::filesystem::path temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (tmp != nullptr && *tmp != '\0') return tmp;
    return "/tmp";
}

util::Status make_private_dir(const std::filesystem::path& dir) {
    const std::string shown = path_text(dir);
    std::error_code ec;
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return util::Err{ec.message()};
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return util::Err{std::strerror(errno)};

    // Opened without following a link, so the checks and the narrowing apply to the folder itself.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept because lstat() may overwrite errno; that call serves only to give a symbolic link
        // its own message.
        int err = errno;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return util::Err{"la cartella " + shown + " è un collegamento simbolico"};
        if (err == ENOTDIR) return util::Err{shown + " non è una cartella"};
        return util::Err{std::strerror(err)};
    }
    struct stat st {};
    // Later failures are held here rather than returned at once, so that the descriptor is closed
    // on each path.
    util::Status result = util::ok_status();
    if (::fstat(fd, &st) != 0) {
        result = util::Err{std::strerror(errno)};
    } else if (st.st_uid != ::geteuid()) {
        result = util::Err{"la cartella " + shown + " appartiene a un altro utente"};
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        result = util::Err{std::strerror(errno)};
    }
    ::close(fd);
    return result;
}

}  // namespace kyb_wom::platform
