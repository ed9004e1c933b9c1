#pragma once
// A private PulseAudio server with one null sink, "kyb_loop" (48 kHz mono), reached through ALSA as two
// named devices: "kyb_tx" plays into the sink and "kyb_rx" captures its monitor. Started per test program,
// stopped by its process id. Also records the sink's monitor and plays WAV files into it with the
// PulseAudio and ALSA command-line tools, as an independent check of our own capture and playback.

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "util/result.hpp"

namespace kyb_wom::testing {

inline constexpr const char* kPulseSink = "kyb_loop";
inline constexpr const char* kPulseTxDevice = "kyb_tx";
inline constexpr const char* kPulseRxDevice = "kyb_rx";
inline constexpr double kPulseSinkRate = 48000.0;
// A second null sink, the virtual cable of a second station: "kyb_tx2" plays into it, "kyb_rx2" captures it.
inline constexpr const char* kPulseSink2 = "kyb_loop2";
inline constexpr const char* kPulseTxDevice2 = "kyb_tx2";
inline constexpr const char* kPulseRxDevice2 = "kyb_rx2";
// A stereo 48 kHz null sink, as most USB sound cards and PipeWire's default sink are: "kyb_tx_st" plays into it,
// "kyb_rx_st" captures it.
inline constexpr const char* kPulseSinkStereo = "kyb_loop_st";
inline constexpr const char* kPulseTxStereo = "kyb_tx_st";
inline constexpr const char* kPulseRxStereo = "kyb_rx_st";

class PulseServer {
public:
    // Starts the server; `home` is the HOME to use (its .asoundrc is written), or empty for a folder of
    // its own. This process's HOME, XDG_RUNTIME_DIR and PULSE_SERVER point at the server until it is gone.
    static util::Result<std::unique_ptr<PulseServer>> start(std::filesystem::path home = {}) {
        std::unique_ptr<PulseServer> s(new PulseServer());
        if (auto ok = s->prepare(std::move(home)); !ok) return util::Err{ok.error()};
        if (auto ok = s->launch(); !ok) return util::Err{ok.error()};
        return s;
    }

    ~PulseServer() {
        if (server_) {
            server_->kill();
            server_->wait_for(std::chrono::seconds(5));
        }
        restore_env();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    long pid() const { return server_ ? server_->id() : -1; }

    // Ends the server at once, as a crash or a restart of the user's sound server does; its clients lose
    // their streams.
    void kill_server() {
        if (!server_) return;
        server_->kill();
        server_->wait_for(std::chrono::seconds(5));
        server_.reset();
    }
    // Starts it again on the same socket with the same sinks.
    util::Status restart() {
        kill_server();
        return start_server();
    }
    const std::filesystem::path& root() const { return root_; }

    // A child process spec that talks to this server.
    platform::ProcessSpec client(std::string program, std::vector<std::string> args) const {
        platform::ProcessSpec spec;
        spec.program = std::move(program);
        spec.args = std::move(args);
        spec.env = env_;
        spec.stdout_mode = platform::Stream::Pipe;
        spec.stderr_mode = platform::Stream::Pipe;
        return spec;
    }

    // Plays a WAV file into the sink through the ALSA device kyb_tx, waiting for it to end.
    util::Status play_wav(const std::filesystem::path& wav) const {
        auto run = platform::run_capture(client("aplay", {"-q", "-D", kPulseTxDevice, wav.string()}),
                                         std::chrono::seconds(30));
        if (!run) return util::Err{"aplay: " + run.error()};
        if (run->exit_code != 0) return util::Err{"aplay: " + run->err};
        return util::ok_status();
    }

    // Records a sink's monitor as 48 kHz mono float samples with parec, from construction to stop(). The
    // recorder's latency sets the blocks in which the sink renders what it plays.
    class Recorder {
    public:
        explicit Recorder(const PulseServer& server, const std::string& sink = kPulseSink, int latency_ms = 20) {
            auto spec = server.client("parec", {"-d", sink + ".monitor", "--raw", "--format=float32le", "--rate=48000",
                                                "--channels=1", "--latency-msec=" + std::to_string(latency_ms)});
            spec.stderr_mode = platform::Stream::Null;
            auto p = platform::Process::start(spec);
            if (!p) {
                error_ = "parec: " + p.error();
                return;
            }
            process_ = std::make_unique<platform::Process>(std::move(*p));
            reader_ = std::thread([this] { read_all(); });
        }
        ~Recorder() { stop(); }
        Recorder(const Recorder&) = delete;
        Recorder& operator=(const Recorder&) = delete;

        const std::string& error() const { return error_; }

        // Samples recorded so far.
        std::size_t count() const {
            std::lock_guard lock(mutex_);
            return bytes_.size() / sizeof(float);
        }
        // Waits until at least `n` samples have come; false at the time limit.
        bool wait_for(std::size_t n, std::chrono::milliseconds limit) const {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (count() < n) {
                if (std::chrono::steady_clock::now() > end) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return true;
        }
        // Ends the recording and returns every sample.
        std::vector<float> stop() {
            if (process_) {
                process_->kill();
                process_->wait_for(std::chrono::seconds(5));
            }
            if (reader_.joinable()) reader_.join();
            std::lock_guard lock(mutex_);
            std::vector<float> out(bytes_.size() / sizeof(float));
            if (!out.empty()) std::memcpy(out.data(), bytes_.data(), out.size() * sizeof(float));
            return out;
        }

    private:
        void read_all() {
            char buf[8192];
            for (;;) {
                auto n = process_->read_stdout(buf, sizeof buf);
                if (!n || *n == 0) return;
                std::lock_guard lock(mutex_);
                bytes_.append(buf, *n);
            }
        }

        std::unique_ptr<platform::Process> process_;
        std::thread reader_;
        mutable std::mutex mutex_;
        std::string bytes_;
        std::string error_;
    };

    // Counts the playback streams the server makes from construction on (pactl subscribe: every "new" event
    // on a sink input); a client that keeps one stream makes one per opening.
    class StreamCounter {
    public:
        explicit StreamCounter(const PulseServer& server) {
            auto p = platform::Process::start(server.client("pactl", {"subscribe"}));
            if (!p) {
                error_ = "pactl: " + p.error();
                return;
            }
            process_ = std::make_unique<platform::Process>(std::move(*p));
            reader_ = std::thread([this] { read_all(); });
            // pactl says nothing once it is subscribed: give it time to be, before the test makes streams.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ~StreamCounter() {
            if (process_) {
                process_->kill();
                process_->wait_for(std::chrono::seconds(5));
            }
            if (reader_.joinable()) reader_.join();
        }
        StreamCounter(const StreamCounter&) = delete;
        StreamCounter& operator=(const StreamCounter&) = delete;

        const std::string& error() const { return error_; }
        std::size_t made() const {
            std::lock_guard lock(mutex_);
            return made_;
        }

    private:
        void read_all() {
            char buf[4096];
            std::string line;
            for (;;) {
                auto n = process_->read_stdout(buf, sizeof buf);
                if (!n || *n == 0) return;
                for (std::size_t i = 0; i < *n; ++i) {
                    if (buf[i] != '\n') {
                        line += buf[i];
                        continue;
                    }
                    if (line.find("'new' on sink-input") != std::string::npos) {
                        std::lock_guard lock(mutex_);
                        ++made_;
                    }
                    line.clear();
                }
            }
        }

        std::unique_ptr<platform::Process> process_;
        std::thread reader_;
        mutable std::mutex mutex_;
        std::size_t made_ = 0;
        std::string error_;
    };

private:
    PulseServer() = default;

    util::Status prepare(std::filesystem::path home) {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("kyb-pulse-" + std::to_string(rd()) + std::to_string(rd()));
        home_ = home.empty() ? root_ / "home" : std::move(home);
        runtime_ = root_ / "run";
        std::error_code ec;
        std::filesystem::create_directories(home_, ec);
        std::filesystem::create_directories(runtime_, ec);
        if (ec) return util::Err{"cartelle di prova: " + ec.message()};
        // PulseAudio refuses a runtime folder that others may enter.
        ::chmod(runtime_.c_str(), 0700);
        std::ofstream rc(home_ / ".asoundrc");
        rc << "pcm." << kPulseTxDevice << " { type pulse device \"" << kPulseSink
           << "\" hint { show on description \"KYB loop playback\" } }\n"
           << "pcm." << kPulseRxDevice << " { type pulse device \"" << kPulseSink
           << ".monitor\" hint { show on description \"KYB loop capture\" } }\n"
           << "pcm." << kPulseTxDevice2 << " { type pulse device \"" << kPulseSink2
           << "\" hint { show on description \"KYB second loop playback\" } }\n"
           << "pcm." << kPulseRxDevice2 << " { type pulse device \"" << kPulseSink2
           << ".monitor\" hint { show on description \"KYB second loop capture\" } }\n"
           << "pcm." << kPulseTxStereo << " { type pulse device \"" << kPulseSinkStereo
           << "\" hint { show on description \"KYB stereo loop playback\" } }\n"
           << "pcm." << kPulseRxStereo << " { type pulse device \"" << kPulseSinkStereo
           << ".monitor\" hint { show on description \"KYB stereo loop capture\" } }\n";
        if (!rc) return util::Err{"impossibile scrivere .asoundrc"};
        socket_ = runtime_ / "pulse" / "native";
        env_ = {{"HOME", home_.string()},
                {"XDG_RUNTIME_DIR", runtime_.string()},
                {"PULSE_SERVER", "unix:" + socket_.string()}};
        return util::ok_status();
    }

    util::Status launch() {
        if (auto ok = start_server(); !ok) return ok;
        set_env();
        return util::ok_status();
    }

    util::Status start_server() {
        platform::ProcessSpec spec;
        spec.program = "pulseaudio";
        // No daemon, no default script, no exit on idle; real-time scheduling and shared memory off, since a
        // container may forbid both. As root PulseAudio only warns that it is meant for users.
        spec.args = {"-n",
                     "--daemonize=no",
                     "--exit-idle-time=-1",
                     "--disallow-exit",
                     "--use-pid-file=no",
                     "--realtime=no",
                     "--high-priority=no",
                     "--disable-shm=yes",
                     "--log-target=file:" + (root_ / "pulse.log").string(),
                     "-L",
                     "module-native-protocol-unix",
                     "-L",
                     "module-null-sink sink_name=" + std::string(kPulseSink) + " rate=48000 channels=1",
                     "-L",
                     "module-null-sink sink_name=" + std::string(kPulseSink2) + " rate=48000 channels=1",
                     "-L",
                     "module-null-sink sink_name=" + std::string(kPulseSinkStereo) + " rate=48000 channels=2"};
        spec.env = {{"HOME", home_.string()}, {"XDG_RUNTIME_DIR", runtime_.string()}};
        spec.stdout_mode = platform::Stream::Null;
        spec.stderr_mode = platform::Stream::Null;
        auto p = platform::Process::start(spec);
        if (!p) return util::Err{"pulseaudio non avviato: " + p.error()};
        server_ = std::make_unique<platform::Process>(std::move(*p));
        if (!wait_ready()) return util::Err{"pulseaudio non pronto:\n" + log_text()};
        return util::ok_status();
    }

    // Ready once pactl sees the null sink.
    bool wait_ready() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (!server_->running()) return false;
            auto run = platform::run_capture(client("pactl", {"list", "short", "sinks"}), std::chrono::seconds(5));
            if (run && run->exit_code == 0 && run->out.find(kPulseSink) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string log_text() const {
        std::ifstream f(root_ / "pulse.log");
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    void set_env() {
        for (const auto& [name, value] : env_) {
            const char* old = ::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

    void restore_env() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        saved_.clear();
    }

    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path runtime_;
    std::filesystem::path socket_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::unique_ptr<platform::Process> server_;
};

}  // namespace kyb_wom::testing
