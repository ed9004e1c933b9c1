// One decoder run: a worker thread that prepares the WAV file, starts one jt9 per sub-band with a reader
// thread each, collects their lines into groups of decodes and always ends with exactly one final result.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include "decoder/decoder.hpp"
#include "decoder/run_steps.hpp"
#include "decoder/start_in.hpp"
#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::decoder {

namespace {

constexpr auto LINE_WAIT = std::chrono::milliseconds(120);
// After a kill, how long the worker still waits for readers to see the end of their output.
constexpr auto KILL_GRACE = std::chrono::seconds(3);
constexpr std::size_t READ_BUFFER = 8192;

struct RunInput {
    std::optional<std::filesystem::path> folder;  // none: the system's temporary folder and the instance name
    std::filesystem::path jt9;
    int mode;
    std::uint64_t period;
    std::string label;
    std::vector<float> samples;
    std::uint8_t depth;
    Context context;
    ResultSender sender;
    Clock::time_point started;
};

// What a reader puts on the worker's line queue: an output line, or the end marker of its process.
struct EndOfOutput {};
using ReaderMessage = std::variant<std::string, EndOfOutput>;

using ProcessHandle = std::shared_ptr<platform::Process>;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string system_text(int err) { return std::strerror(err); }

void send_result(const RunInput& in, std::vector<sim::Decode> decodes, std::optional<std::string> error, bool done) {
    DecodeResult r;
    r.decodes = std::move(decodes);
    r.error = std::move(error);
    r.period = in.period;
    r.elapsed = seconds_since(in.started);
    r.done = done;
    in.sender.send(std::move(r));  // a frame loop that has gone drops it
}

util::Status write_whole(const std::filesystem::path& file, const std::string& bytes) {
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (!out) return util::Err{system_text(errno != 0 ? errno : EIO)};
    return util::ok_status();
}

// Reads one process's output line by line; lines that are not valid UTF-8 are dropped and reading goes on,
// so the process never stalls on a full pipe. Ends with the process's exit and the end marker.
void read_process(ProcessHandle process, util::Sender<ReaderMessage> lines) {
    platform::LineReader reader([&](char* buf, std::size_t n) { return process->read_stdout(buf, n); }, READ_BUFFER);
    while (auto line = reader.next()) {
        if (util::valid_utf8(*line)) lines.send(std::move(*line));
    }
    if (!reader.error().empty()) process->kill();  // unreadable output: nothing more can come of it
    process->wait();
    lines.send(EndOfOutput{});
}

class Worker {
public:
    explicit Worker(RunInput& in) : in_(in) {}
    ~Worker() { finish_readers(); }

    void run() {
        std::optional<std::string> error = prepare_and_launch();
        std::vector<sim::Decode> rest;
        if (!error) error = collect(rest);
        finish_readers();
        remove_wav();
        if (error) {
            if (!rest.empty()) send_result(in_, std::move(rest), std::nullopt, false);
            send_result(in_, {}, std::move(error), true);
        } else {
            send_result(in_, std::move(rest), std::nullopt, true);
        }
    }

private:
    std::optional<std::string> prepare_and_launch() {
        std::filesystem::path folder =
            in_.folder ? *in_.folder : platform::temp_dir() / temp_folder_name(instance::name());
        if (auto made = platform::make_private_dir(folder); !made) return made.error();
        wav_ = folder / wav_file_name(in_.period, in_.label);
        if (auto written = write_whole(*wav_, wav_bytes(in_.samples)); !written) return written.error();

        auto bands = sub_bands(in_.mode, in_.context.parts);
        for (std::size_t i = 0; i < bands.size(); ++i) {
            std::filesystem::path workdir = bands.size() == 1 ? folder : folder / ("part" + std::to_string(i));
            std::error_code ec;
            std::filesystem::create_directories(workdir, ec);
            if (ec) return ec.message();
            platform::ProcessSpec spec;
            spec.program = in_.jt9;
            spec.args = jt9_args(in_.mode, in_.depth, platform::path_text(workdir),
                                 bands.size() == 1 ? std::nullopt : std::optional<SubBand>(bands[i]), in_.context,
                                 platform::path_text(*wav_));
            spec.workdir = workdir;
            spec.above_normal_priority = true;
            auto p = platform::Process::start(spec);
            if (!p) return "impossibile avviare jt9: " + p.error();
            processes_.push_back(std::make_shared<platform::Process>(std::move(*p)));
        }
        return start_readers();
    }

    std::optional<std::string> start_readers() {
        auto [tx, rx] = util::channel<ReaderMessage>();
        lines_ = std::move(rx);
        try {
            for (auto& p : processes_) {
                readers_.emplace_back(read_process, p, tx);
                ++active_;
            }
        } catch (const std::system_error& e) {
            return std::string("impossibile avviare la decodifica: ") + e.what();
        }
        return std::nullopt;
    }

    // Collects until every reader has ended, or until the run's deadline, which ends the processes.
    std::optional<std::string> collect(std::vector<sim::Decode>& rest) {
        Collector collector(in_.label, in_.period, in_.mode, in_.samples, in_.context.calls);
        const double deadline_s = run_deadline_seconds(in_.mode);
        const auto deadline =
            in_.started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadline_s));
        bool timed_out = false;
        while (active_ > 0) {
            if (Clock::now() >= deadline) {
                timed_out = true;
                break;
            }
            // Wake when the pending group falls due rather than up to 120 ms later.
            auto wait = std::chrono::duration_cast<Clock::duration>(LINE_WAIT);
            if (auto due = collector.due_at()) wait = std::clamp(*due - Clock::now(), Clock::duration::zero(), wait);
            auto msg = lines_.recv_for(wait);
            if (!msg && lines_.disconnected()) {
                active_ = 0;
                break;
            }
            if (msg) {
                if (auto* line = std::get_if<std::string>(&*msg))
                    collector.add_line(*line, Clock::now());
                else
                    --active_;
            }
            if (auto group = collector.take_due(Clock::now())) send_result(in_, std::move(*group), std::nullopt, false);
        }
        rest = collector.take_all();
        if (!timed_out) return std::nullopt;
        char text[96];
        std::snprintf(text, sizeof text, "jt9 non ha terminato entro %g s", deadline_s);
        return std::string(text);
    }

    void kill_all() {
        for (auto& p : processes_) p->kill();
    }

    // Ends what still runs (after the deadline or a failed start) and waits a little for the readers to see
    // the end of their output; a reader still blocked then (its pipe held by something that escaped the kill)
    // is left to finish on its own, holding its own share of the process.
    void finish_readers() {
        kill_all();
        const auto until = Clock::now() + KILL_GRACE;
        while (active_ > 0 && Clock::now() < until) {
            auto msg = lines_.recv_for(LINE_WAIT);
            if (!msg && lines_.disconnected()) active_ = 0;
            if (msg && std::holds_alternative<EndOfOutput>(*msg)) --active_;
        }
        for (auto& r : readers_) {
            if (!r.joinable()) continue;
            if (active_ == 0)
                r.join();
            else
                r.detach();
        }
        readers_.clear();
        processes_.clear();
        active_ = 0;
    }

    void remove_wav() {
        if (!wav_) return;
        std::error_code ec;
        std::filesystem::remove(*wav_, ec);
    }

    RunInput& in_;
    std::optional<std::filesystem::path> wav_;
    std::vector<ProcessHandle> processes_;
    std::vector<std::thread> readers_;
    util::Receiver<ReaderMessage> lines_;
    std::size_t active_ = 0;  // readers whose end marker has not arrived
};

void run_worker(RunInput& in) {
    in.started = Clock::now();
    Worker(in).run();
    in.sender.reset();
}

void launch_run(std::shared_ptr<RunInput> in) {
    try {
        std::thread([in] { run_worker(*in); }).detach();
    } catch (const std::system_error& e) {
        send_result(*in, {}, std::string("impossibile avviare la decodifica: ") + e.what(), true);
        in->sender.reset();
    }
}

}  // namespace

void start(std::filesystem::path jt9, int mode, std::uint64_t period, std::string label, std::vector<float> samples,
           std::uint8_t depth, Context context, ResultSender sender) {
    launch_run(std::make_shared<RunInput>(RunInput{std::nullopt, std::move(jt9), mode, period, std::move(label),
                                                   std::move(samples), depth, std::move(context), std::move(sender),
                                                   Clock::now()}));
}

void start_in(std::filesystem::path folder, std::filesystem::path jt9, int mode, std::uint64_t period,
              std::string label, std::vector<float> samples, std::uint8_t depth, Context context, ResultSender sender) {
    launch_run(std::make_shared<RunInput>(RunInput{std::move(folder), std::move(jt9), mode, period, std::move(label),
                                                   std::move(samples), depth, std::move(context), std::move(sender),
                                                   Clock::now()}));
}

}  // namespace kyb_wom::decoder
