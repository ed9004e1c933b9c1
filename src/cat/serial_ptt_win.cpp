#include <fmt/format.h>
#include <libserialport.h>
#include <windows.h>

#include <utility>

#include "cat/serial_ptt.hpp"
#include "platform/win_text.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::cat {

namespace {

HANDLE handle_of(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

bool switch_line(HANDLE h, bool rts, bool on) {
    const DWORD code = rts ? (on ? SETRTS : CLRRTS) : (on ? SETDTR : CLRDTR);
    return EscapeCommFunction(h, code) != 0;
}

}  // namespace

util::Result<SerialPtt> SerialPtt::open(std::string_view port_text, bool rts) {
    std::string port = util::trim(port_text);
    const std::wstring path = platform::win_widen("\\\\.\\" + port);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return util::Err{fmt::format("impossibile aprire {} per il PTT ({}): è usata da un altro programma?", port,
                                     platform::win_error_text())};
    }
    if (!switch_line(h, rts, false)) {
        CloseHandle(h);
        return util::Err{fmt::format("{} non risponde", port)};
    }
    return SerialPtt(std::move(port), static_cast<long long>(reinterpret_cast<intptr_t>(h)), rts);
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
    switch_line(handle_of(handle_), rts_, false);
    CloseHandle(handle_of(handle_));
    handle_ = -1;
}

bool SerialPtt::set(bool on) { return handle_ >= 0 && switch_line(handle_of(handle_), rts_, on); }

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
