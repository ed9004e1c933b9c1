/*
 * Checks the commands that make the operating system set its clock, and the messages made from
 * their exit codes. Programs and arguments are compared as text. After that run_resync() starts a
 * small shell script in place of pkexec and must give the same error as resync_verdict() for that
 * code, so no clock is touched.
 */
#include <gtest/gtest.h>

#include "platform/clock_sync.hpp"
#include "support/scratch_dir.hpp"
#include "support/shell_script.hpp"

namespace kyb_wom::platform {
namespace {

// The flag chooses between chrony and systemd-timesyncd.
TEST(Resync, CommandLines) {
    const ResyncCommand chrony = linux_resync(true);
    EXPECT_EQ(chrony.program, "/usr/bin/pkexec");
    EXPECT_EQ(chrony.args, (std::vector<std::string>{"/usr/bin/chronyc", "makestep"}));
    const ResyncCommand timesyncd = linux_resync(false);
    EXPECT_EQ(timesyncd.args, (std::vector<std::string>{"/usr/bin/systemctl", "restart", "systemd-timesyncd"}));

    const ResyncCommand win = windows_resync("C:\\Windows");
    EXPECT_EQ(win.program.string(), "C:\\Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
    ASSERT_EQ(win.args.size(), 6u);
    EXPECT_EQ(win.args[4], "-Command");
    const std::string& script = win.args[5];
    EXPECT_EQ(
        script.rfind("try { $p = Start-Process -FilePath 'C:\\Windows/System32/cmd.exe' -ArgumentList '/d','/c','", 0),
        0u)
        << script;
    // The script passes on the exit code of the elevated process. If Start-Process throws, as when
    // the prompt is declined, it ends with 1223, which resync_verdict() reports as permission not
    // granted.
    for (const char* part : {"-Verb RunAs -Wait -PassThru", "exit $p.ExitCode", "catch { exit 1223 }",
                             "w32tm /resync /force", "sc config w32time start= auto", "net start w32time",
                             "/manualpeerlist:\"pool.ntp.org,0x8 time.windows.com,0x8\""}) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(script.find(".cmd"), std::string::npos);  // no script file
}

// A code has a meaning only together with its platform: 126 and 127 are refusals on Linux, 1223 on
// Windows. Codes without a meaning of their own appear as a number in the message.
TEST(Resync, ExitCodes) {
    using O = ResyncCommand::Outcome;
    const std::tuple<O, int, std::string> verdicts[] = {
        {O::Linux, 0, ""},
        {O::Linux, 126, "permesso non concesso"},
        {O::Linux, 127, "permesso non concesso"},
        {O::Linux, 1, "l'orologio non è stato sincronizzato (codice 1)"},
        {O::Windows, 0, ""},
        {O::Windows, 1223, "permesso non concesso"},
        {O::Windows, 1, "w32tm non ha sincronizzato (codice 1)"},
        {O::Windows, 5, "w32tm non ha sincronizzato (codice 5)"},
    };
    for (const auto& [outcome, code, want] : verdicts) EXPECT_EQ(resync_verdict(outcome, code).error(), want) << code;

    // The real run, with a stand-in for pkexec at the injected path.
    testing::ScratchDir dir;
    // The script ends with 9, which is none of the expected codes, if it is not called with
    // exactly the chrony arguments. A wrong command line therefore fails the comparison.
    for (const int code : {0, 1, 126, 127}) {
        const auto fake = testing::shell_script(
            dir.path() / ("pkexec" + std::to_string(code)),
            "[ \"$1 $2\" = \"/usr/bin/chronyc makestep\" ] || exit 9\nexit " + std::to_string(code));
        EXPECT_EQ(run_resync(linux_resync(true, fake)).error(), resync_verdict(O::Linux, code).error()) << code;
    }
    // A program that cannot be started has no exit code, so it gets its own message.
    EXPECT_EQ(run_resync(linux_resync(true, dir.path() / "missing")).error(), "pkexec non trovato");
}

}  // namespace
}  // namespace kyb_wom::platform
