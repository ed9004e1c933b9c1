#pragma once
// Keying the radio with the DTR or RTS line of a serial port, outside the radio worker.

#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::cat {

class SerialPtt {
public:
    // Opens the port for this program alone and clears the keying line at once. Fails with a text that names the
    // port.
    static util::Result<SerialPtt> open(std::string_view port, bool rts);

    SerialPtt(SerialPtt&&) noexcept;
    SerialPtt& operator=(SerialPtt&&) noexcept;
    SerialPtt(const SerialPtt&) = delete;
    SerialPtt& operator=(const SerialPtt&) = delete;
    // Clears the line and closes the port.
    ~SerialPtt();

    // Raises (on) or clears the line; false when the system refused.
    bool set(bool on);

    const std::string& port() const { return port_; }
    bool rts() const { return rts_; }

private:
    SerialPtt(std::string port, long long handle, bool rts) : port_(std::move(port)), handle_(handle), rts_(rts) {}
    void release();

    std::string port_;
    long long handle_ = -1;  // the descriptor or the system handle
    bool rts_ = false;
};

// The serial ports of this computer, for the port choices (names as the system lists them).
std::vector<std::string> serial_ports();

}  // namespace kyb_wom::cat
