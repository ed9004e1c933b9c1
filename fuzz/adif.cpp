// ADIF text comes from other programs' log files (the worked-before import) and from our own log file;
// settings.ini can be edited by hand.

#include "logbook/adif.hpp"
#include "logbook/log_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/records.hpp"
#include "settings/store.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyb_wom;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const logbook::Station station{"Q1KMN", "JN35", contest::Contest::WW_DIGI, "x"};
    for (const auto& record : logbook::parse_adif(bytes)) {
        for (const auto& [name, value] : record)
            if (!util::valid_utf8(name) || !util::valid_utf8(value)) __builtin_trap();
        auto entry = logbook::entry_from_record(record);
        if (!entry) continue;
        // Our own record of an entry, read back from a log file, is one record with the same call.
        auto again = logbook::parse_adif(logbook::log_text({*entry}, station));
        if (again.size() != 1 || again[0].at("CALL") != entry->call) __builtin_trap();
    }
    if (util::valid_utf8(bytes)) {
        settings::Map map = settings::parse(bytes);
        (void)settings::read_cat(map);
        (void)settings::read_contest_config(map);
        (void)settings::read_udp(map);
        (void)settings::read_cloudlog(map);
    }
    return 0;
}
