// Another logbook's ADIF export as a worked-before source, watched for changes, and the forwarding of each
// logged QSO as one ADIF datagram to a logger program.

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "logbook/adif.hpp"
#include "platform/files.hpp"
#include "platform/udp_socket.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr double IMPORT_WATCH_EVERY = 30.0;
// Files up to this size (about 4 000 QSOs, some 50 ms) are read in the frame, bigger ones on a worker.
constexpr std::uintmax_t IMPORT_IN_FRAME_BYTES = 1 << 20;

std::optional<std::filesystem::file_time_type> modified_at(const std::filesystem::path& file) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return t;
}

}  // namespace

namespace {

// What one read of the import file gives: the operator's status line and the worked-before calls.
struct ImportRead {
    std::string status;
    BandSets worked;
};

ImportRead read_import(const std::filesystem::path& file) {
    ImportRead out;
    auto bytes = platform::read_whole_file(file);
    if (!bytes) {
        out.status = fmt::format("Impossibile leggere il file: {}", bytes.error());
        return out;
    }
    const std::vector<logbook::Record> records = logbook::parse_adif(*bytes);
    for (const logbook::Record& r : records) {
        const auto call_field = r.find("CALL");
        if (call_field == r.end()) continue;
        std::string call = util::to_upper(util::trim(call_field->second));
        if (call.empty()) continue;
        const auto band_field = r.find("BAND");
        out.worked[std::move(call)].insert(band_field == r.end() ? std::string() : band_key(band_field->second));
    }
    out.status = fmt::format("{} QSO letti, {} nominativi", records.size(), out.worked.size());
    return out;
}

}  // namespace

void KybApp::load_import() {
    const std::string path = util::trim(b4_adif_path);
    import_job.reset();  // the answer of a read still under way is dropped
    if (path.empty()) {
        b4_worked.clear();
        b4_status = "Nessun file";
        rebuild_worked();
        return;
    }
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    import_mtime = modified_at(file);
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size <= IMPORT_IN_FRAME_BYTES) {
        auto read = read_import(file);
        b4_worked = std::move(read.worked);
        b4_status = std::move(read.status);
        rebuild_worked();
        return;
    }
    // A big export (100 000 QSOs take about a second) is read on a worker; the marks read before stay until
    // its answer comes.
    auto [tx, rx] = util::channel<std::pair<std::string, BandSets>>();
    std::thread([tx = std::move(tx), file] {
        auto read = read_import(file);
        tx.send({std::move(read.status), std::move(read.worked)});
    }).detach();
    import_job = std::move(rx);
}

void KybApp::take_import() {
    if (!import_job) return;
    auto answer = import_job->try_recv();
    if (!answer) return;
    import_job.reset();
    b4_status = std::move(answer->first);
    b4_worked = std::move(answer->second);
    rebuild_worked();
}

void KybApp::watch_import(double now) {
    take_import();
    if (now - import_checked_at <= IMPORT_WATCH_EVERY) return;
    const std::string path = util::trim(b4_adif_path);
    if (path.empty()) return;
    import_checked_at = now;
    const auto t = modified_at(std::filesystem::path(std::u8string(path.begin(), path.end())));
    // A file that is gone keeps the index read before; it is read again once it is back.
    if (!t) return;
    if (!import_mtime || *import_mtime != *t) load_import();
}

util::Status KybApp::forward_adif(const std::string& record) {
    if (!fwd_enabled) return util::Err{"l'inoltro è spento"};
    if (screenshot) return util::Err{"non in modalità immagine di prova"};
    auto sock = platform::UdpSocket::open();
    if (!sock) return util::Err{sock.error()};
    // A name takes its first IPv4 address: the socket is IPv4, and "localhost" may list ::1 first.
    auto to = platform::resolve_udp(util::trim(fwd_host), fwd_port);
    if (!to) return util::Err{to.error()};
    auto sent = sock->send_to(*to, std::as_bytes(std::span(record.data(), record.size())));
    if (!sent) return util::Err{sent.error()};
    return util::ok_status();
}

}  // namespace kyb_wom::app
