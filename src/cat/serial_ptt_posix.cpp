#include <fcntl.h>
#include <fmt/format.h>
#include <libserialport.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "cat/serial_ptt.hpp"
#include "cat/tcp.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

namespace {

std::string device_path(const std::string& port) { return port.starts_with('/') ? port : "/dev/" + port; }

bool switch_line(int fd, bool rts, bool on) {
    int bits = rts ? TIOCM_RTS : TIOCM_DTR;
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

}  // namespace

util::Result<SerialPtt> SerialPtt::open(std::string_view port_text, bool rts) {
    std::string port = util::trim(port_text);
    auto refused = [&](int err) {
        return util::Err{fmt::format("impossibile aprire {} per il PTT ({}): è usata da un altro programma?", port,
                                     system_text(err))};
    };
    // Non-blocking, so that a port waiting for carrier does not hold the frame.
    const int fd = ::open(device_path(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refused(errno);
    // Exclusive use, against both the kernel's other openers and programs that lock the port by convention;
    // root passes the kernel's exclusion, not the lock.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return refused(err);
    }
    // The system raises DTR and RTS on open: clear the keying line before anything else, and let closing the
    // port (also when this program dies) drop the lines.
    const bool cleared = switch_line(fd, rts, false);
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        tio.c_cflag |= HUPCL;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    if (!cleared) {
        ::close(fd);
        return util::Err{fmt::format("{} non risponde", port)};
    }
    return SerialPtt(std::move(port), fd, rts);
}

SerialPtt::SerialPtt(SerialPtt&& o) noexcept
    : port_(std::move(o.port_)), handle_(std::exchange(o.handle_, -1)), rts_(o.rts_) {}

SerialPtt& SerialPtt::operator=(SerialPtt&& o) noexcept {
    if (this != &o) {
        release();
        port_ = std::move(o.port_);
        handle_ = std::exchange(o.handle_, -1);
        rts_ = o.rts_;
    }
    return *this;
}

SerialPtt::~SerialPtt() { release(); }

void SerialPtt::release() {
    if (handle_ < 0) return;
    const int fd = static_cast<int>(handle_);
    switch_line(fd, rts_, false);
    ::close(fd);
    handle_ = -1;
}

bool SerialPtt::set(bool on) { return handle_ >= 0 && switch_line(static_cast<int>(handle_), rts_, on); }

std::vector<std::string> serial_ports() {
    std::vector<std::string> out;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK) return out;
    for (sp_port** p = list; *p; ++p)
        if (const char* name = sp_get_port_name(*p)) out.emplace_back(name);
    sp_free_port_list(list);
    return out;
}

}  // namespace kyb_wom::cat
