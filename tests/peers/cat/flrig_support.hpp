#pragma once
// flrig, the real program, for the tests: `flrig --test` under xvfb-run with a private HOME and config folder
// whose prefs put its XML-RPC server on a free port; stopped by its pid (with its X server). A small XML-RPC
// client of the test's own reads flrig's state back.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/free_port.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::testing {

// One XML-RPC call through the curl program; the whole answer body.
inline std::string xmlrpc_post(std::uint16_t port, const std::string& method, const std::string& params = "") {
    platform::ProcessSpec launch;
    launch.program = "curl";
    launch.args = {"-s",
                 "--noproxy",
                 "*",
                 "-m",
                 "3",
                 "-H",
                 "Content-Type: text/xml",
                 "--data-binary",
                 "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" + params +
                     "</params></methodCall>",
                 "http://127.0.0.1:" + std::to_string(port) + "/RPC2"};
    auto run = platform::run_capture(launch, std::chrono::seconds(5));
    return run ? run->out : "(curl: " + run.error() + ")";
}

// The text of the first leaf value of an answer, or the whole answer when it has none (a fault, for instance).
inline std::string xmlrpc_ask(std::uint16_t port, const std::string& method, const std::string& params = "") {
    const std::string answer = xmlrpc_post(port, method, params);
    auto at = answer.find("<value>");
    if (at == std::string::npos) return answer;
    std::string text;
    bool tag = false;
    for (std::size_t i = at + 7; i < answer.size() && answer.compare(i, 8, "</value>") != 0; ++i) {
        if (answer[i] == '<')
            tag = true;
        else if (answer[i] == '>')
            tag = false;
        else if (!tag && answer[i] != '\r' && answer[i] != '\n' && answer[i] != '\t')
            text += answer[i];
    }
    return text;
}

class Flrig {
public:
    Flrig() : port_(free_port()) {
        const auto cfg = dir_ / "cfg";
        std::filesystem::create_directories(cfg);
        const std::string header = "; FLTK preferences file format 1.0\n; vendor: w1hkj.com\n; application: ";
        std::ofstream(cfg / "flrig.prefs") << header << "flrig\n\n[.]\n\nxcvr_name:NONE\n";
        // Without the version line flrig ignores the port and takes its default.
        std::ofstream(cfg / "NONE.prefs") << header << "NONE\n\n[.]\n\nversion:1.4.7\nxmlport:" << port_ << "\n";
        platform::ProcessSpec launch;
        launch.program = "xvfb-run";
        launch.args = {"-a", "flrig", "--test", "--config-dir", (cfg / "").string()};
        launch.env = {{"HOME", dir_.path().string()}};
        launch.stdout_mode = platform::Stream::Null;
        auto started = platform::Process::start(launch);
        if (!started) {
            error_ = "xvfb-run (Debian package xvfb) is needed: " + started.error();
            return;
        }
        process_.emplace(std::move(started.value()));
        for (int i = 0; i < 300; ++i) {
            if (xmlrpc_ask(port_, "rig.get_xcvr") == "NONE") return;
            if (!process_->running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error_ = "flrig (Debian package flrig) did not answer on port " + std::to_string(port_);
    }
    ~Flrig() {
        if (!process_) return;
        if (auto pid = flrig_pid()) ::kill(*pid, SIGCONT);
        // xvfb-run, flrig and Xvfb share one process group. SIGTERM first: only an Xvfb that is let end removes
        // its lock and socket, and each one left behind takes a display number from every later run.
        ::kill(-static_cast<pid_t>(process_->id()), SIGTERM);
        if (!process_->wait_for(std::chrono::seconds(5))) process_->kill();
        process_->wait();
    }
    Flrig(const Flrig&) = delete;
    Flrig& operator=(const Flrig&) = delete;

    // Why flrig is not there; empty when it answers.
    const std::string& error() const { return error_; }
    std::uint16_t port() const { return port_; }
    std::string ask(const std::string& method, const std::string& params = "") const {
        return xmlrpc_ask(port_, method, params);
    }
    // flrig's own pid: a child of xvfb-run.
    std::optional<pid_t> flrig_pid() const {
        if (!process_) return std::nullopt;
        const auto id = std::to_string(process_->id());
        std::ifstream children("/proc/" + id + "/task/" + id + "/children");
        for (long child; children >> child;) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            if (comm >> name && name == "flrig") return static_cast<pid_t>(child);
        }
        return std::nullopt;
    }

private:
    ScratchDir dir_{"kyb-flrig"};
    std::uint16_t port_;
    std::optional<platform::Process> process_;
    std::string error_;
};

}  // namespace kyb_wom::testing
