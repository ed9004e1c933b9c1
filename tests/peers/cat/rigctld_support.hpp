#pragma once
// hamlib's dummy radio for the tests: `rigctld -m 1` (with `-P RIG` unless asked not to) on a free loopback port,
// stopped by its pid, and a client of the test's own that asks it questions.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/free_port.hpp"

namespace kyb_wom::testing {

// One question to a rigctld on loopback, on one fresh connection: the first answer line, or nothing.
inline std::optional<std::string> ask_once(std::uint16_t port, const std::string& question) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    std::optional<std::string> out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string line = question + "\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        std::string got;
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n') got += c;
        if (!got.empty()) out = got;
        ::send(fd, "q\n", 2, MSG_NOSIGNAL);
    }
    ::close(fd);
    return out;
}

// rigctld now and then drops a short connection (reset or closed before the answer) while another client is
// talking to it, so a question that got no answer is asked again.
inline std::optional<std::string> ask(std::uint16_t port, const std::string& question) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (auto answer = ask_once(port, question)) return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

class DummyRig {
public:
    // Without a PTT line (no "-P RIG") the dummy refuses every PTT command, as a radio without CAT keying does.
    explicit DummyRig(bool ptt_line = true) : port_(free_port()) {
        platform::ProcessSpec launch;
        launch.program = "rigctld";
        launch.args = {"-m", "1", "-t", std::to_string(port_), "-T", "127.0.0.1"};
        if (ptt_line) launch.args.insert(launch.args.end(), {"-P", "RIG"});
        launch.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(launch);
        if (!started) {
            ADD_FAILURE() << "rigctld (libhamlib-utils) is needed: " << started.error();
            return;
        }
        process_.emplace(std::move(started.value()));
        for (int i = 0; i < 200 && !::kyb_wom::testing::ask_once(port_, "f"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~DummyRig() {
        if (process_) {
            ::kill(static_cast<pid_t>(process_->id()), SIGCONT);
            process_->kill();
            process_->wait();
        }
    }
    std::uint16_t port() const { return port_; }
    long pid() const { return process_ ? process_->id() : -1; }
    std::optional<std::string> ask(const std::string& q) const { return ::kyb_wom::testing::ask(port_, q); }

private:
    std::uint16_t port_;
    std::optional<platform::Process> process_;
};

}  // namespace kyb_wom::testing
