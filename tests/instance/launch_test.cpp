/*
 * Checks how an instance name becomes a running program: launch() cleans the name and starts the
 * file that program() finds through KYB_HOME, while desktop_shortcut() writes an entry that makes
 * the same start later. Where a start should succeed, a shell script takes the program's place and
 * writes its arguments to a file, which wait_for() polls because the script runs as a separate
 * process. TempHome must exist before the paths and KYB_HOME are derived from it. The quoting
 * tests start nothing and compare text only.
 */
#include "platform/launch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "instance/instance.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace kyb_wom::instance {
namespace {

using testing::read_text;
using testing::TempHome;
using testing::write_text;

// A stand-in program in KYB_HOME that records its arguments, one per line, in `out`.
std::filesystem::path fake_program(const std::filesystem::path& dir, const std::filesystem::path& out) {
    std::filesystem::create_directories(dir);
    auto file = dir / "kyb-wom";
    // The script writes to a ".part" file and renames it at the end, so a reader that sees `out`
    // sees it complete. `out` stands in single quotes in the script and so must not contain one
    // itself.
    write_text(file, "#!/bin/sh\n{ echo started; for a in \"$@\"; do echo \"$a\"; done; } > '" + out.string() +
                         ".part'\nmv '" + out.string() + ".part' '" + out.string() + "'\n");
    ::chmod(file.c_str(), 0755);
    ::setenv("KYB_HOME", dir.c_str(), 1);
    return file;
}

// Polls up to 500 times, 10 ms apart, so a program that never starts costs about 5 s before the
// comparison fails.
std::string wait_for(const std::filesystem::path& file) {
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_text(file);
}

TEST(InstanceLaunch, StartsTheProgramWithTheInstance) {
    TempHome home;
    auto out = home.root() / "args";
    fake_program(home.root() / "prog", out);
    auto started = launch(" rx 2 ");
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, "RX-2");
    EXPECT_EQ(wait_for(out), "started\n--instance\nRX-2\n");
    // The script writes nothing but `out`, so this file can only come from launch() itself.
    EXPECT_TRUE(std::filesystem::exists(home.base() / "istanze" / "RX-2" / "settings.ini"));
}

TEST(InstanceLaunch, MainInstanceWithoutArgumentsAndWithoutFolder) {
    TempHome home;
    auto out = home.root() / "args";
    fake_program(home.root() / "prog", out);
    auto started = launch("???");  // cleans to the empty name: the main instance
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, "");
    EXPECT_EQ(wait_for(out), "started\n");
    EXPECT_FALSE(std::filesystem::exists(home.base()));
}

TEST(InstanceLaunch, Errors) {
    TempHome home;
    auto dir = home.root() / "prog";
    std::filesystem::create_directories(dir);
    write_text(dir / "kyb-wom", "not a program");
    ::chmod((dir / "kyb-wom").c_str(), 0644);
    ::setenv("KYB_HOME", dir.c_str(), 1);
    // program() goes by the file's presence and not by its execute permission, so the 0644 mode
    // shows up only when launch() tries to start it.
    EXPECT_EQ(*program(), dir / "kyb-wom");
    auto started = launch("RX2");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().rfind("avvio non riuscito: ", 0), 0u) << started.error();
    ::setenv("KYB_HOME", (home.root() / "empty").c_str(), 1);
    // With no program under KYB_HOME the result falls back to the running executable, here the
    // test binary.
    EXPECT_EQ(*program(), std::filesystem::read_symlink("/proc/self/exe"));
}

platform::Captured run(const std::string& program, std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    auto r = platform::run_capture(spec, std::chrono::seconds(20));
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. The caller then gets an empty Captured.
    EXPECT_TRUE(r) << program << ": " << r.error();
    return r ? *r : platform::Captured{};
}

// The launcher is valid for desktop-file-validate and, started by GLib's own launcher, runs the program with
// "--instance NAME" although the program's folder holds quotes, blanks, "$", "\" and "`".
TEST(InstanceShortcut, DesktopLauncherRunsTheInstance) {
    TempHome home;
    std::filesystem::create_directories(home.root() / "Desktop");
    auto out = home.root() / "args";
    // `out` stays outside this folder, since the apostrophe would end the quoted path in the
    // script.
    auto exe = fake_program(home.root() / "O'Brien \u2019s $HOME \\ `x`", out);
    auto icon = exe.parent_path() / "kyb-wom.png";
    write_text(icon, "png");
    auto made = desktop_shortcut("rx2");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, home.root() / "Desktop" / "KYB-WOM RX2.desktop");
    std::string entry = read_text(*made);
    EXPECT_NE(entry.find("Name=KYB-WOM RX2\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=" + platform::desktop_escape(icon.string()) + "\n"), std::string::npos) << entry;

    auto check = run("desktop-file-validate", {made->string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // The validator can exit with 0 and still print warnings, so its output must be empty as well.
    EXPECT_EQ(check.out + check.err, "") << entry;

    auto launched = run("gio", {"launch", made->string()});
    EXPECT_EQ(launched.exit_code, 0) << launched.err << entry;
    EXPECT_EQ(wait_for(out), "started\n--instance\nRX2\n");
}

// GLib's launcher looks for the program before it expands "%%", so a "%" in the path is checked on the text.
TEST(InstanceShortcut, ExecQuoting) {
    // The whole argument goes in double quotes; inside them a quote, "$", backtick and backslash
    // each get a backslash, and "%" is doubled.
    EXPECT_EQ(platform::desktop_exec_arg("/opt/a b/100% \"q\" $X `y` \\z"),
              "\"/opt/a b/100%% \\\"q\\\" \\$X \\`y\\` \\\\z\"");
    EXPECT_EQ(platform::desktop_escape("\\ a\tb"), "\\\\ a\\tb");
    // Only the leading blank becomes "\s"; the blank inside the text above stays as it is.
    EXPECT_EQ(platform::desktop_escape(" lead"), "\\slead");
    EXPECT_FALSE(platform::desktop_entry("RX2", "/opt/a\nb/kyb-wom", "/opt", std::nullopt));
}

TEST(InstanceShortcut, Errors) {
    TempHome home;
    EXPECT_EQ(desktop_shortcut("").error(), EMPTY_NAME_ERROR);
    fake_program(home.root() / "prog", home.root() / "args");
    EXPECT_EQ(desktop_shortcut("RX2").error(), NO_DESKTOP_ERROR);           // no Desktop folder in this HOME
    EXPECT_TRUE(std::filesystem::exists(home.base() / "istanze" / "RX2"));  // what earlier steps made stays
}

TEST(InstanceShortcut, PowerShellCommandDoublesEverySingleQuote) {
    // PowerShell also accepts U+2018 to U+201B as single quotes, so each of them would end the
    // string if left single. U+201C is a double quote and stays single.
    EXPECT_EQ(platform::powershell_quote("O'Brien \u2018a\u2019 \u201Ab\u201B \u201C"),
              "O''Brien \u2018\u2018a\u2019\u2019 \u201A\u201Ab\u201B\u201B \u201C");
    EXPECT_EQ(platform::powershell_shortcut_command("C:\\Users\\O'B\\Desktop\\KYB-WOM RX2.lnk",
                                                    "C:\\Program Files\\KYB-WOM\\kyb-wom.exe", "RX2",
                                                    "C:\\Program Files\\KYB-WOM", std::nullopt),
              "$s=(New-Object -ComObject WScript.Shell).CreateShortcut('C:\\Users\\O''B\\Desktop\\KYB-WOM RX2.lnk');"
              "$s.TargetPath='C:\\Program Files\\KYB-WOM\\kyb-wom.exe';$s.Arguments='--instance RX2';"
              "$s.WorkingDirectory='C:\\Program Files\\KYB-WOM';$s.Save()");
    // The icon has to be set before Save(), which writes the link with the properties it has by
    // then.
    EXPECT_NE(platform::powershell_shortcut_command("a", "b", "X", "c", "C:\\I'd\\kyb-wom.ico")
                  .find("$s.IconLocation='C:\\I''d\\kyb-wom.ico';$s.Save()"),
              std::string::npos);
}

}  // namespace
}  // namespace kyb_wom::instance
