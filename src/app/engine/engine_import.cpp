// Another logbook's ADIF export as a worked-before source, watched for changes, and the forwarding of each
// logged QSO as one ADIF datagram to a logger program.

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "app/bands.hpp"
#include "app/kyb_app.hpp"
#include "logbook/adif.hpp"
#include "platform/files.hpp"
#include "platform/udp_socket.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

constexpr double IMPORT_WATCH_EVERY = 30.0;

std::optional<std::filesystem::file_time_type> modified_at(const std::filesystem::path& file) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return t;
}

}  // namespace

void KybApp::load_import() {
    const std::string path = util::trim(b4_adif_path);
    b4_worked.clear();
    if (path.empty()) {
        b4_status = "Nessun file";
        rebuild_worked();
        return;
    }
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    import_mtime = modified_at(file);
    auto bytes = platform::read_whole_file(file);
    if (!bytes) {
        b4_status = fmt::format("Impossibile leggere il file: {}", bytes.error());
        rebuild_worked();
        return;
    }
    const std::vector<logbook::Record> records = logbook::parse_adif(*bytes);
    for (const logbook::Record& r : records) {
        const auto call_field = r.find("CALL");
        if (call_field == r.end()) continue;
        std::string call = util::to_upper(util::trim(call_field->second));
        if (call.empty()) continue;
        const auto band_field = r.find("BAND");
        b4_worked[std::move(call)].insert(band_field == r.end() ? std::string() : band_key(band_field->second));
    }
    b4_status = fmt::format("{} QSO letti, {} nominativi", records.size(), b4_worked.size());
    rebuild_worked();
}

void KybApp::watch_import(double now) {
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
