/*
 * Keys a transmitter through the RTS or DTR line of a Windows serial port, and lists the ports the
 * system knows. open() takes the port, lowers the chosen line and hands the handle to the object;
 * set() then switches that line, and release() lowers it again before closing. A handle_ of -1
 * marks an object that owns no port, which is how a move leaves its source.
 */
#include <fmt/format.h>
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
    // Share mode 0 takes the port exclusively, so the open fails while another program holds it.
    // The device prefix on the path is what lets names above COM9 open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return util::Err{fmt::format("impossibile aprire {} per il PTT ({}): è usata da un altro programma?", port,
                                     platform::win_error_text())};
    }
    // Lowering the line here starts the port unkeyed and also shows whether the device accepts
    // line control.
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

// Windows lists the serial ports it knows, plugged-in USB adapters included, under one registry key.
std::vector<std::string> serial_ports() {
    std::vector<std::string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[256];
        DWORD name_len = 256;
        // One character is held back for the terminator, which registry text may lack: at most 510
        // bytes are read, and 510 / 2 = 255 is the last index of data.
        DWORD data_size = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc =
            RegEnumValueW(key, i, name, &name_len, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_size);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        data[data_size / sizeof(wchar_t)] = L'\0';
        out.push_back(platform::win_narrow(data));
    }
    RegCloseKey(key);
    return out;
}

}  // namespace kyb_wom::cat
