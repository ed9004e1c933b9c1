/*
 * Splits a byte stream into lines, and runs a child to its end while collecting what it prints.
 * The line reader keeps its unread bytes between two offsets of one buffer: taking a line moves
 * the first offset, and a refill shifts the rest to the front before reading more. The capture
 * gives each output pipe its own thread while the calling thread watches the time limit.
 */
#include "platform/process.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace kyb_wom::platform {

LineReader::LineReader(ReadFn read, std::size_t buffer_size, std::size_t max_line)
    : read_(std::move(read)), buffer_(std::max<std::size_t>(buffer_size, 1)), max_line_(max_line) {}

bool LineReader::fill() {
    if (finished_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Without growth a full buffer would leave a read of size 0, whose result looks like the end
    // of the stream.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    auto n = read_(buffer_.data() + end_, buffer_.size() - end_);
    if (!n || *n == 0) {
        finished_ = true;
        if (!n) error_ = n.error();
        return false;
    }
    end_ += *n;
    return true;
}

std::optional<std::string> LineReader::next() {
    bool skipping = false;  // inside a line that grew past max_line_
    std::size_t scanned = 0;
    for (;;) {
        // Taken afresh each round, because fill() may shift the bytes or reallocate the buffer.
        const char* start = buffer_.data() + begin_;
        const char* stop = buffer_.data() + end_;
        const char* nl = static_cast<const char*>(std::memchr(start + scanned, '\n', stop - start - scanned));
        if (nl != nullptr) {
            std::size_t len = nl - start;
            begin_ += len + 1;
            if (skipping || len > max_line_) {
                skipping = false;
                scanned = 0;
                continue;
            }
            if (len > 0 && start[len - 1] == '\r') --len;
            return std::string(start, len);
        }
        scanned = end_ - begin_;
        if (scanned > max_line_) {
            skipping = true;  // drop what we hold of the runaway line, keep reading to its end
            begin_ = end_;
            scanned = 0;
        }
        if (!fill()) {
            std::size_t len = end_ - begin_;
            if (len == 0 || skipping) return std::nullopt;
            std::string last(buffer_.data() + begin_, len);
            begin_ = end_;
            if (!last.empty() && last.back() == '\r') last.pop_back();
            return last;
        }
    }
}

namespace {

void drain(Process& p, bool from_stderr, std::string& into) {
    char buf[8192];
    for (;;) {
        auto n = from_stderr ? p.read_stderr(buf, sizeof buf) : p.read_stdout(buf, sizeof buf);
        if (!n || *n == 0) return;
        into.append(buf, *n);
    }
}

}  // namespace

util::Result<Captured> run_capture(ProcessSpec spec, std::chrono::milliseconds limit) {
    spec.stdout_mode = Stream::Pipe;
    spec.stderr_mode = Stream::Pipe;
    auto started = Process::start(spec);
    if (!started) return util::Err{started.error()};
    Process& p = *started;
    Captured c;
    std::thread out_reader, err_reader;
    try {
        // Both pipes are drained at once: a child blocked on a full pipe that nobody reads would
        // never exit.
        out_reader = std::thread([&] { drain(p, false, c.out); });
        err_reader = std::thread([&] { drain(p, true, c.err); });
    } catch (const std::system_error& e) {
        p.kill();
        if (out_reader.joinable()) out_reader.join();
        return util::Err{e.what()};
    }
    c.exit_code = p.wait_for(limit);
    if (!c.exit_code) {
        c.timed_out = true;
        p.kill();
        p.wait();
    }
    // The threads append to `c`, so both must be finished before it is returned.
    out_reader.join();
    err_reader.join();
    return c;
}

}  // namespace kyb_wom::platform
