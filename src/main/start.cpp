#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/shell/shell.hpp"
#include "instance/instance.hpp"
#include "jtalert/jtalert.hpp"
#include "main/main.hpp"
#include "platform/datadir.hpp"
#include "platform/file_lock.hpp"
#include "settings/store.hpp"

namespace kyb_wom::main {

namespace {

// The icon and artwork writers are not part of this build yet: the options fail with their own prefix.
constexpr const char* NOT_AVAILABLE = "non ancora disponibile in questa versione";

int write_icon(const WriteIcon&) {
    std::fprintf(stderr, "icon: %s\n", NOT_AVAILABLE);
    return 1;
}

int write_art(const WriteArt&) {
    std::fprintf(stderr, "art: %s\n", NOT_AVAILABLE);
    return 1;
}

int jtalert_stub(const JtalertStub& stub) {
    jtalert::run_stub(stub.pid);
    return 0;
}

int one_shot(const OneShot& option) {
    if (const auto* o = std::get_if<WriteIcon>(&option)) return write_icon(*o);
    if (const auto* o = std::get_if<WriteArt>(&option)) return write_art(*o);
    return jtalert_stub(std::get<JtalertStub>(option));
}

app::shell::WindowOptions window_options(bool screenshot_mode) {
    app::shell::WindowOptions w;
    w.app_name = "KYB-WOM";
    w.title = window_title(instance::name());
    w.width = 1440;
    w.height = 900;
    w.min_width = 1100;
    w.min_height = 720;
    w.screenshot_mode = screenshot_mode;
    if (screenshot_mode) {
        const auto env = platform::env_var("KYB_SHOT_SIZE");
        std::tie(w.width, w.height) = shot_size(env ? std::optional<std::string_view>(*env) : std::nullopt);
    }
    return w;
}

// The copy that the JTAlert hand-over starts may begin before its starter has ended and let the instance go.
std::chrono::milliseconds lock_wait() {
    auto self = platform::executable_path();
    const bool handed_over = self && self->stem() == "wsjtx";
    return handed_over ? std::chrono::seconds(10) : std::chrono::milliseconds(0);
}

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const StartArgs start = scan_args(args);
    if (start.instance) instance::set(*start.instance);
    if (start.one_shot) return one_shot(*start.one_shot);

    std::optional<std::filesystem::path> screenshot;
    if (start.screenshot) screenshot = std::filesystem::path(*start.screenshot);
    // Screenshot mode writes no settings and no log, so pictures may be taken beside a running copy.
    platform::FileLock lock = screenshot ? platform::FileLock::try_lock({}) : instance::lock_current(lock_wait());
    if (lock.state() == platform::FileLock::State::Busy) {
        const std::string text = instance::open_text(instance::name());
        std::fprintf(stderr, "%s\n", text.c_str());
        platform::message_box("KYB-WOM", text);
        return 1;
    }
    if (!screenshot && jtalert_applies(settings::load())) {
        // The relaunch as wsjtx.exe comes with the JTAlert services; until then the program starts normally.
    }

    std::optional<int> screenshot_exit;
    const auto status = app::shell::run(window_options(screenshot.has_value()), [&] {
        return app::KybApp::create(screenshot, [&](int code) { screenshot_exit = code; });
    });
    if (!status.ok()) {
        std::fprintf(stderr, "Error: %s\n", status.error().c_str());
        return 1;
    }
    return screenshot_exit.value_or(0);
}

}  // namespace kyb_wom::main
