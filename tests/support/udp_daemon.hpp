#pragma once
// WSJT-X's own message server, `udp_daemon`, on a free loopback port: a real listener of the protocol. It
// prints each message it reads; the lines are collected as they come.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/udp_socket.hpp"

namespace kyb_wom::testing {

class UdpDaemon {
public:
    explicit UdpDaemon(std::vector<std::string> extra = {}) {
        port_ = platform::UdpSocket::bind("0.0.0.0", 0).value().local_port();  // free now, taken at once below
        platform::ProcessSpec spec;
        spec.program = "udp_daemon";
        spec.args = {"-p", std::to_string(port_)};
        spec.args.insert(spec.args.end(), extra.begin(), extra.end());
        spec.stderr_mode = platform::Stream::ToStdout;
        auto started = platform::Process::start(spec);
        if (!started) {
            ADD_FAILURE() << "udp_daemon (Debian package wsjtx) cannot be started: " << started.error();
            return;
        }
        proc_.emplace(std::move(*started));
        reader_ = std::thread([this] {
            platform::LineReader lines([this](char* b, std::size_t n) { return proc_->read_stdout(b, n); });
            while (auto line = lines.next()) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(*line));
            }
        });
        // The daemon binds its port within a moment of starting.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    ~UdpDaemon() {
        if (proc_) proc_->kill();
        if (reader_.joinable()) reader_.join();
    }
    bool started() const { return proc_.has_value(); }
    std::uint16_t port() const { return port_; }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t count(const std::string& part) const {
        const auto all = lines();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
    }
    // Waits up to `limit` for a line holding `part`.
    bool wait_for(const std::string& part, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (count(part) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string transcript() const {
        std::string out;
        for (const auto& l : lines()) out += l + "\n";
        return out;
    }

private:
    std::uint16_t port_ = 0;
    std::optional<platform::Process> proc_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace kyb_wom::testing
