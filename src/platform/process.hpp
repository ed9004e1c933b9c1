#pragma once
// Child processes: started from an argument list (never through a shell), with chosen standard streams,
// ended with the program, killed and waited for with a time limit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace kyb_wom::platform {

// Where a standard stream of the child goes.
enum class Stream {
    Null,      // the null device
    Pipe,      // a pipe to this program
    ToStdout,  // standard error only: into the same pipe or device as standard output
};

struct ProcessSpec {
    // The program: a path, or a bare name looked up in PATH.
    std::filesystem::path program;
    // The arguments after the program name, passed as they are.
    std::vector<std::string> args;
    // Working folder of the child; empty keeps this program's.
    std::filesystem::path workdir;
    // Variables added to (or replacing those of) this program's environment.
    std::vector<std::pair<std::string, std::string>> env;
    Stream stdin_mode = Stream::Null;  // Null or Pipe
    Stream stdout_mode = Stream::Pipe;
    Stream stderr_mode = Stream::Null;
    // Run the child above normal priority where the system lets us; a refusal is ignored.
    bool above_normal_priority = false;
    // End the child when this program ends, however it ends.
    bool end_with_program = true;
};

// A started child. Move-only; dropping a handle whose child still runs kills the child and reaps it.
// kill(), wait_for() and running() may be called from one thread while another reads the output.
class Process {
public:
    // Starts the child, or returns the system's error text (a missing program gives the text of ENOENT).
    static util::Result<Process> start(const ProcessSpec& spec);

    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // The system's process id.
    long id() const;

    // Blocking read from the child's standard output (or error): 0 at the end of the output.
    util::Result<std::size_t> read_stdout(char* buffer, std::size_t size);
    util::Result<std::size_t> read_stderr(char* buffer, std::size_t size);

    // Writes all of `data` to the child's standard input (when it is a pipe).
    util::Status write_stdin(std::string_view data);
    // Closes the child's standard input, so that it reads the end of its input.
    void close_stdin();

    // Ends the child at once (on POSIX the child's whole process group). Harmless once it has exited.
    void kill();
    // Waits at most `limit` for the child to exit; its exit code (128 + signal number for a child ended by a
    // signal), or nothing while it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    // Waits for the child to exit.
    int wait();
    bool running();

    struct Impl;

private:
    explicit Process(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Splits a byte stream into lines: "\n" or "\r\n" removed, a last line without a line end still counts.
// Lines longer than `max_line` bytes are skipped whole, so one runaway line cannot exhaust memory.
class LineReader {
public:
    using ReadFn = std::function<util::Result<std::size_t>(char*, std::size_t)>;
    explicit LineReader(ReadFn read, std::size_t buffer_size = 8192, std::size_t max_line = 65536);

    // The next line; nothing at the end of the stream or after a read error (see error()).
    std::optional<std::string> next();
    // The read error that ended the stream; empty when it ended normally.
    const std::string& error() const { return error_; }

private:
    bool fill();
    ReadFn read_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t max_line_;
    bool finished_ = false;
    std::string error_;
};

// Everything a finished child printed.
struct Captured {
    std::string out;
    std::string err;
    std::optional<int> exit_code;  // nothing when the child was killed at the time limit
    bool timed_out = false;
};

// Runs the program to its end, collecting standard output and standard error (the stream modes of the ProcessSpec for
// those two are overridden with pipes); a child still running after `limit` is killed.
util::Result<Captured> run_capture(ProcessSpec spec, std::chrono::milliseconds limit);

// Logical processors this process may run on (its affinity, where the system has one); 0 when unknown.
unsigned available_processors();

// This process's id.
std::uint32_t own_process_id();

}  // namespace kyb_wom::platform
