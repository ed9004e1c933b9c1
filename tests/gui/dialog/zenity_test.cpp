// The real zenity under Xvfb, answered with xdotool: the save dialog gives the proposed file in the start
// folder, Escape is a cancel, and without a display the dialog is an error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "platform/file_dialog.hpp"
#include "platform/process.hpp"
#include "support/scratch_dir.hpp"

namespace kyb_wom::platform {
namespace {

std::optional<DialogAnswer> wait_answer(FileDialog& d, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (auto a = d.poll()) return a;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Types keys into the first window titled `title`, once it is there (Xvfb has no window manager: the window
// is given the focus and the keys go through XTEST, as a keyboard's would).
void keys_to(const std::string& title, const std::string& keys) {
    ProcessSpec spec;
    spec.program = "sh";
    spec.args = {"-c", "w=$(xdotool search --sync --name '" + title +
                           "' | head -1) && sleep 1 && xdotool windowfocus --sync $w && xdotool key " + keys};
    auto run = run_capture(spec, std::chrono::seconds(30));
    ASSERT_TRUE(run) << "xdotool is needed: " << run.error();
    EXPECT_EQ(run->exit_code, 0) << run->err;
}

TEST(RealZenity, SaveDialogAnswersThePathAndEscapeCancels) {
    ASSERT_NE(::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    testing::ScratchDir dir;
    DialogRequest save{
        true, "Prova di salvataggio", dir.path(), "kyb-wom-log-20250314.adi", {{"ADIF", {"adi", "adif"}}}};
    auto dialog = FileDialog::open(save);
    ASSERT_TRUE(dialog) << dialog.error();
    keys_to("Prova di salvataggio", "Return");
    auto answer = wait_answer(*dialog, 20);
    ASSERT_TRUE(answer) << "zenity gave no answer";
    ASSERT_TRUE(*answer) << answer->error();
    ASSERT_TRUE(**answer);
    EXPECT_EQ(***answer, dir.path() / "kyb-wom-log-20250314.adi");

    DialogRequest open{false, "Prova di apertura", dir.path(), "", {{"ADIF", {"adi", "adif"}}}};
    auto second = FileDialog::open(open);
    ASSERT_TRUE(second);
    keys_to("Prova di apertura", "Escape");
    auto cancelled = wait_answer(*second, 20);
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(*cancelled) << cancelled->error();
    EXPECT_FALSE(**cancelled);
}

TEST(RealZenity, NoDisplayIsAnError) {
    const std::string display = ::getenv("DISPLAY") ? ::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", ":987", 1);
    auto dialog = FileDialog::open(DialogRequest{true, "Senza schermo", {}, "x.adi", {}});
    ASSERT_TRUE(dialog);
    auto answer = wait_answer(*dialog, 20);
    ::setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer) << "a dialog that could not be shown is no cancel";
    EXPECT_TRUE(answer->error().starts_with("zenity non può aprire lo schermo")) << answer->error();
}

}  // namespace
}  // namespace kyb_wom::platform
