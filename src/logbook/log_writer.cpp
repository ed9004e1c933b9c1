/*
 * Saves the station log on a background thread, so that a caller only queues a change and gets a
 * number back. The thread applies queued changes in order to its own copy of the log, rewrites the
 * whole file and reports the highest request number covered. The mutex guards the queue, the
 * latest station and file and the counters; once the thread runs, it alone touches the copy.
 */
#include "logbook/log_writer.hpp"

#include "instance/instance.hpp"
#include "logbook/log_file.hpp"

namespace kyb_wom::logbook {

namespace {

void apply(std::vector<LogEntry>& log, LogChange& change) {
    if (auto* all = std::get_if<ReplaceAll>(&change)) {
        log = std::move(all->entries);
    } else if (auto* tail = std::get_if<Append>(&change)) {
        for (LogEntry& e : tail->entries) log.push_back(std::move(e));
    } else if (auto* one = std::get_if<SetEntry>(&change)) {
        // The index counts in the log as the earlier queued changes left it; one past the end
        // changes nothing.
        if (one->index < log.size()) log[one->index] = std::move(one->entry);
    }
}

}  // namespace

LogWriter::LogWriter(std::vector<LogEntry> log) : copy_(std::move(log)) {
    auto [tx, rx] = util::channel<SaveReport>();
    reports_tx_ = std::move(tx);
    reports_rx_ = std::move(rx);
    thread_ = std::thread([this] { run({}); });
}

LogWriter::LogWriter(FromText text) {
    auto [tx, rx] = util::channel<SaveReport>();
    reports_tx_ = std::move(tx);
    reports_rx_ = std::move(rx);
    // The text is parsed on the new thread; changes requested meanwhile wait in the queue until
    // the entries are there.
    thread_ = std::thread([this, adif = std::move(text.adif)]() mutable { run(std::move(adif)); });
}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Blocks until the changes still queued have had their write attempt.
    thread_.join();
}

std::uint64_t LogWriter::request(LogChange change, Station station, std::optional<std::filesystem::path> file) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        changes_.push_back(std::move(change));
        station_ = std::move(station);
        file_ = std::move(file);
        number = ++requested_;
    }
    wake_.notify_one();
    return number;
}

bool LogWriter::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return written_ == requested_; });
}

void LogWriter::run(std::string adif) {
    if (!adif.empty()) {
        copy_ = log_entries(adif);
        std::string().swap(adif);
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !changes_.empty(); });
        if (changes_.empty()) return;  // stopping, and everything asked for is written
        // Every change that came in since the last write goes into this one write.
        std::deque<LogChange> changes = std::move(changes_);
        changes_.clear();
        const Station station = station_;
        const std::optional<std::filesystem::path> file = file_;
        // If requests 4, 5 and 6 arrive during write 3, the next pass makes one write and one
        // report, numbered 6.
        const std::uint64_t covered = requested_;
        lock.unlock();

        for (LogChange& change : changes) apply(copy_, change);
        SaveReport report{covered, std::nullopt};
        if (!file) {
            report.error = std::string(instance::NO_DATA_DIR_ERROR);
        } else if (util::Status written = write_log(*file, copy_, station); !written) {
            report.error = written.error();
        }
        reports_tx_.send(std::move(report));

        lock.lock();
        // Counts failed writes too, so idle means attempted; the copy keeps the changes for the
        // next request's write.
        written_ = covered;
        idle_.notify_all();
    }
}

}  // namespace kyb_wom::logbook
