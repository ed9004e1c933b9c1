/*
 * Builds the platform's resynchronisation command, runs it and turns its exit code into a status.
 * The builders only fill in a ResyncCommand; run_resync starts the program, and resync_verdict
 * reads the code according to the command's Outcome. That tag must match the builder, since the
 * same number means different things under pkexec and in the PowerShell script.
 */
#include "platform/clock_sync.hpp"

#include <chrono>
#include <system_error>

#include "platform/process.hpp"

namespace kyb_wom::platform {

namespace {

// PowerShell's exit code when the elevation prompt was declined (ERROR_CANCELLED).
constexpr int DECLINED = 1223;

// The time service started, asked to resynchronise, and on failure pointed at the public pool first.
constexpr const char* W32TM_CHAIN =
    "sc config w32time start= auto >nul 2>&1 & net start w32time >nul 2>&1 & "
    "w32tm /resync /force >nul 2>&1 || "
    "(w32tm /config /manualpeerlist:\"pool.ntp.org,0x8 time.windows.com,0x8\" /syncfromflags:manual /update "
    ">nul 2>&1 & w32tm /resync /force >nul 2>&1)";

}  // namespace

ResyncCommand linux_resync(bool chronyd_running, const std::filesystem::path& pkexec) {
    // pkexec is the program started, and the real command travels as its arguments. When chronyd
    // runs it is asked to step the clock at once; otherwise a restart makes systemd-timesyncd
    // query its servers again.
    if (chronyd_running) return {pkexec, {"/usr/bin/chronyc", "makestep"}, ResyncCommand::Outcome::Linux};
    return {pkexec, {"/usr/bin/systemctl", "restart", "systemd-timesyncd"}, ResyncCommand::Outcome::Linux};
}

ResyncCommand windows_resync(const std::filesystem::path& system_root) {
    const std::string cmd = (system_root / "System32" / "cmd.exe").string();
    // Start-Process returns no exit code by itself: -PassThru supplies the process object and
    // -Wait lets it finish, so $p.ExitCode can be passed on. -ErrorAction Stop makes a failed
    // start reach the catch, which reports any such failure as DECLINED.
    const std::string script = "try { $p = Start-Process -FilePath '" + cmd + "' -ArgumentList '/d','/c','" +
                               W32TM_CHAIN +
                               "' -Verb RunAs -Wait -PassThru -WindowStyle Hidden -ErrorAction Stop; "
                               "exit $p.ExitCode } catch { exit " +
                               std::to_string(DECLINED) + " }";
    return {system_root / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe",
            {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script},
            ResyncCommand::Outcome::Windows};
}

util::Status run_resync(const ResyncCommand& command) {
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as not found instead of
    // throwing.
    if (!std::filesystem::exists(command.program, ec)) {
        if (command.outcome == ResyncCommand::Outcome::Linux) return util::Err{"pkexec non trovato"};
        return util::Err{command.program.filename().string() + " non trovato"};
    }
    ProcessSpec spec;
    spec.program = command.program;
    spec.args = command.args;
    // The output is discarded, since the verdict rests on the exit code alone.
    spec.stdout_mode = Stream::Null;
    spec.end_with_program = false;
    // The operator may take a while to answer the password prompt.
    auto run = run_capture(spec, std::chrono::minutes(10));
    if (!run) return util::Err{run.error()};
    // A run may end without an exit code; it is reported as interrupted, because there is no
    // number to judge.
    if (!run->exit_code) return util::Err{"sincronizzazione interrotta"};
    return resync_verdict(command.outcome, *run->exit_code);
}

util::Status resync_verdict(ResyncCommand::Outcome outcome, int code) {
    if (code == 0) return util::ok_status();
    if (outcome == ResyncCommand::Outcome::Linux) {
        // pkexec: 126 the operator refused (or could not authenticate), 127 not authorised.
        if (code == 126 || code == 127) return util::Err{"permesso non concesso"};
        return util::Err{"l'orologio non è stato sincronizzato (codice " + std::to_string(code) + ")"};
    }
    // Produced by the script's catch, so it means the elevated cmd.exe never started. Other codes
    // come from the command chain itself.
    if (code == DECLINED) return util::Err{"permesso non concesso"};
    return util::Err{"w32tm non ha sincronizzato (codice " + std::to_string(code) + ")"};
}

}  // namespace kyb_wom::platform
