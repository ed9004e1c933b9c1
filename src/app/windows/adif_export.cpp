// The ADIF export by date range (its period, the file text and name), and the one file dialog of the program,
// whose answer is taken by a later frame so that the station keeps running while the operator chooses.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/clock.hpp"
#include "app/format.hpp"
#include "app/kyb_app.hpp"
#include "logbook/log_file.hpp"
#include "platform/datadir.hpp"
#include "platform/files.hpp"
#include "settings/store.hpp"
#include "util/numeric.hpp"
#include "util/utc_time.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::app {

namespace {

// Length of a UTC day in seconds. Times here are seconds since the epoch, so a multiple of it is a
// UTC midnight.
constexpr double DAY = 86400.0;

// 00:00 UTC of a typed date field: no bound when empty, or the error text with the field's label.
std::variant<std::optional<double>, std::string> typed_day(const std::string& text, std::string_view label) {
    const std::string trimmed = util::trim(text);
    if (trimmed.empty()) return std::optional<double>{};
    if (auto day = parse_day(trimmed)) return std::optional<double>{*day};
    return fmt::format("La data \"{}\" {} non è valida (scrivi gg/mm/aaaa)", trimmed, label);
}

}  // namespace

// The bounds are half-open: the start belongs to the range, the end does not, and an unset side
// has no limit. export_adif filters by the same rule, so a day ends at the next midnight and no
// entry falls into two days. Only the month and the typed range can answer with an error text.
std::variant<AdifExport::Bounds, std::string> AdifExport::range(double now, double last_export) const {
    // Rounds down to the last UTC midnight: now = 200000 gives floor(2.31) * 86400 = 172800.
    const double d0 = std::floor(now / DAY) * DAY;
    switch (kind) {
        case 0:
            return Bounds{};
        case 1:
            return Bounds{d0, std::nullopt};
        case 2:
            return Bounds{d0 - DAY, d0};
        case 3:
            // Today counts as one of the seven days, hence six days back and no end.
            return Bounds{d0 - 6 * DAY, std::nullopt};
        case 4: {
            // Checked before the conversion to an integer, so that the calendar split is not asked
            // about NaN, infinity or an absurdly distant time.
            if (!std::isfinite(now) || std::fabs(now) > 1e15) return std::string("data non valida");
            const auto day = util::utc_time(util::sat_cast<std::int64_t>(d0)).day;
            // Back to the first of the month: on the 17th, 16 days are subtracted from today's
            // midnight.
            return Bounds{d0 - (day - 1) * DAY, std::nullopt};
        }
        case 5:
            // The start is inclusive, so the extra millisecond leaves out an entry that ended
            // exactly at the last export. Without an earlier export the whole log is taken.
            if (last_export > 0) return Bounds{last_export + 0.001, std::nullopt};
            return Bounds{};
        default: {
            auto from = typed_day(from_text, "di inizio");
            if (auto* e = std::get_if<std::string>(&from)) return *e;
            auto to = typed_day(to_text, "di fine");
            if (auto* e = std::get_if<std::string>(&to)) return *e;
            Bounds b{std::get<0>(from), std::get<0>(to)};
            // The typed end day is meant to be included, so the bound moves to the following
            // midnight. This has to come before the comparison: equal dates then span one full
            // day, while a start one day after the end gives two equal bounds and is refused.
            if (b.second) *b.second += DAY;
            if (b.first && b.second && *b.first >= *b.second)
                return std::string("La data di inizio è dopo quella di fine");
            return b;
        }
    }
}

// Turns the bounds of the chosen kind back into the two date fields. range() has read the old
// texts before they are overwritten here, so a typed period may be passed through as well. If it
// is an error, the start becomes empty and the end today.
void AdifExport::fill_dates(double now, double last_export) {
    const auto r = range(now, last_export);
    const Bounds* b = std::get_if<Bounds>(&r);
    from_text = b && b->first ? fmt_time(*b->first, "%d/%m/%Y") : "";
    if (kind == 0 || kind == 5)
        to_text.clear();
    else
        to_text = b && b->second ? fmt_time(*b->second - DAY, "%d/%m/%Y") : fmt_time(now, "%d/%m/%Y");
}

void KybApp::open_adif_export() {
    AdifExport state;
    state.fill_dates(now_utc(), adif_last_export);
    adif_export = std::move(state);
}

// Both folders are resolved first, so a relative path or a linked folder still compares equal. The
// weak form is needed because the file to be saved usually does not exist yet.
bool station_file(const std::filesystem::path& file) {
    const auto settings_file = settings::path();
    if (!settings_file) return false;
    std::error_code ec;
    const auto folder = std::filesystem::weakly_canonical(settings_file->parent_path(), ec);
    if (ec) return false;
    const auto target = std::filesystem::weakly_canonical(file, ec);
    if (ec || target.parent_path() != folder) return false;
    const std::string name = platform::path_text(target.filename());
    for (std::string_view own : {settings::FILE_NAME, logbook::LOG_FILE_NAME, logbook::RECOVERED_FILE_NAME})
        if (name == own || name.starts_with(std::string(own) + ".tmp")) return true;
    return false;
}

void KybApp::export_adif(std::optional<double> from, std::optional<double> to) {
    ExportJob job{std::string(logbook::HEADER), 0};
    std::optional<double> first, last;
    for (const LogEntry& e : log) {
        // Written as negated comparisons so that an entry whose time is NaN is left out as soon as
        // one bound is set.
        if ((from && !(*from <= e.time_off)) || (to && !(e.time_off < *to))) continue;
        job.text += adif_record(e);
        job.text += "\n";
        ++job.count;
        // The earliest and latest times are tracked separately, so the file name does not depend
        // on the order of the log.
        first = std::min(first.value_or(e.time_off), e.time_off);
        last = std::max(last.value_or(e.time_off), e.time_off);
    }
    if (job.count == 0) return;
    std::string name;
    const std::string a = fmt_time(first.value_or(0), "%Y%m%d"), b = fmt_time(last.value_or(0), "%Y%m%d");
    if (!from && !to)
        name = fmt::format("kyb-wom-log-{}.adi", fmt_time(now_utc(), "%Y%m%d"));
    else if (a == b)
        name = fmt::format("kyb-wom-log-{}.adi", a);
    else
        name = fmt::format("kyb-wom-log-{}-{}.adi", a, b);
    platform::DialogRequest request{true, "Esporta il registro in un file ADIF", {}, name, {{"ADIF", {"adi", "adif"}}}};
    open_file_dialog(request, std::move(job));
}

bool KybApp::open_file_dialog(const platform::DialogRequest& request, FilePurpose purpose) {
    // One dialog at a time: a second request while one is open is left unanswered.
    if (file_job) return false;
    auto dialog = platform::FileDialog::open(request);
    if (!dialog) {
        toast(fmt::format("Impossibile aprire la finestra dei file: {}", dialog.error()), RED());
        return false;
    }
    // Stored only once the dialog is open, so a failed start leaves file_job empty and the next
    // request can go ahead.
    file_job.emplace(FileJob{std::move(*dialog), std::move(purpose)});
    return true;
}

void KybApp::file_dialog_step() {
    if (!file_job) return;
    // Three layers: no answer yet, then an error or a result, then a path or a cancelled choice.
    auto answer = file_job->dialog.poll();
    if (!answer) return;
    // The purpose is moved out before the reset destroys the job. Resetting ahead of the work
    // frees the single dialog slot on every path below, errors and cancelling included.
    FilePurpose purpose = std::move(file_job->purpose);
    file_job.reset();
    if (!*answer) {
        toast(fmt::format("Impossibile aprire la finestra dei file: {}", answer->error()), RED());
        return;
    }
    const auto& chosen = **answer;
    if (!chosen) return;  // cancelled
    if (auto* job = std::get_if<ExportJob>(&purpose)) finish_export(*job, *chosen);
    if (auto* job = std::get_if<ContestSaveJob>(&purpose)) finish_contest_save(*job, *chosen);
    if (std::holds_alternative<ImportPickJob>(purpose)) pick_import(*chosen);
}

void KybApp::finish_export(const ExportJob& job, const std::filesystem::path& file) {
    if (station_file(file)) {
        toast(fmt::format("Impossibile salvare il log: {} è un file di KYB-WOM, scegli un altro nome",
                          platform::path_text(file.filename())),
              RED());
        return;
    }
    if (util::Status written = platform::write_file_atomic(file, job.text); !written) {
        toast(fmt::format("Impossibile salvare il log: {}", written.error()), RED());
        return;
    }
    // Reached only after a successful write: a cancelled or failed export leaves the start of the
    // next "since the last export" range where it was.
    adif_last_export = now_utc();
    toast(fmt::format("{} QSO esportati in {}", job.count, platform::path_text(file)), GREEN());
}

}  // namespace kyb_wom::app
