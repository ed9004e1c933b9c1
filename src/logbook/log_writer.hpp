#pragma once
// The background writer of the station log: the GUI thread hands it the changes of the log and goes on; it
// keeps its own copy of the log, writes the newest state whole (changes that pile up during a write are
// written together by the next one) and reports each write back through a channel.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "logbook/adif.hpp"
#include "util/channel.hpp"

namespace kyb_wom::logbook {

// The outcome of one write: the newest request it covered, and why it failed (none on success).
struct SaveReport {
    std::uint64_t request = 0;
    std::optional<std::string> error;
};

// One change of the log since the last request, in the order the log changed.
struct ReplaceAll {
    std::vector<LogEntry> entries;
};
struct Append {
    std::vector<LogEntry> entries;
};
struct SetEntry {
    std::size_t index = 0;
    LogEntry entry;
};
using LogChange = std::variant<ReplaceAll, Append, SetEntry>;

class LogWriter {
public:
    // `log`: the log as the file holds it now, the copy that later changes apply to.
    explicit LogWriter(std::vector<LogEntry> log);
    // The same copy read from the ADIF text of the file (as read_log_file reads it), on the writer's thread
    // before its first write, so that the caller does not wait for a copy of a long log.
    struct FromText {
        std::string adif;
    };
    explicit LogWriter(FromText text);
    // Writes what is still waiting, then ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Applies `change` to the writer's copy and asks for the log to be written to `file` (none: no data
    // folder) with the station values of `station`. Returns the request's number (1, 2, ...). Never blocks
    // for a write.
    std::uint64_t request(LogChange change, Station station, std::optional<std::filesystem::path> file);
    // Reports of finished writes; drained by the GUI thread without blocking.
    util::Receiver<SaveReport>& reports() { return reports_rx_; }
    // Waits at most `timeout` until every request so far is written (or has failed); false on timeout.
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    void run(std::string adif);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<LogChange> changes_;
    Station station_;
    std::optional<std::filesystem::path> file_;
    std::uint64_t requested_ = 0;
    std::uint64_t written_ = 0;
    bool stopping_ = false;

    std::vector<LogEntry> copy_;  // the writer thread's own copy of the log
    util::Sender<SaveReport> reports_tx_;
    util::Receiver<SaveReport> reports_rx_;
    std::thread thread_;
};

}  // namespace kyb_wom::logbook
