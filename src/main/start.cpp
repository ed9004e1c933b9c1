#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/shell/shell.hpp"
#include "art/art.hpp"
#include "icon/icon.hpp"
#include "instance/instance.hpp"
#include "jtalert/jtalert.hpp"
#include "main/main.hpp"
#include "platform/datadir.hpp"
#include "platform/env.hpp"
#include "platform/file_lock.hpp"
#include "platform/termination.hpp"
#include "settings/store.hpp"

namespace kyb_wom::main {

namespace {

int write_icon(const WriteIcon& option) {
    if (auto written = icon::write_ico(option.path); !written) {
        std::fprintf(stderr, "icon: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

int write_art(const WriteArt& option) {
    auto names = art::write_all(option.folder);
    if (!names) {
        std::fprintf(stderr, "art: %s\n", names.error().c_str());
        return 1;
    }
    for (const std::string& name : *names) std::printf("%s\n", name.c_str());
    return 0;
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
    w.title = jtalert::running_as_wsjtx() ? jtalert::window_title() : window_title(instance::name());
    w.width = 1440;
    w.height = 900;
    w.min_width = 1100;
    w.min_height = 720;
    w.screenshot_mode = screenshot_mode;
    icon::IconData logo = icon::icon_data();
    w.icon = app::shell::Image{static_cast<int>(logo.width), static_cast<int>(logo.height), std::move(logo.rgba)};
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
    const bool as_wsjtx = jtalert::running_as_wsjtx();
    if (!as_wsjtx && !screenshot && jtalert_applies(settings::load())) {
        // Before the instance lock: a running copy of the same build is what a second start finds. One whose
        // window cannot be brought to the front holds the lock, which tells the operator below.
        const jtalert::Running running = jtalert::handle_running();
        if (running == jtalert::Running::BroughtToFront) return 0;
        if (running != jtalert::Running::AlreadyOpen) {
            const auto relaunched = jtalert::relaunch_as_wsjtx(relaunch_args(args));
            if (relaunched) return 0;
            (void)platform::set_env_var("KYB_JT_ERR", relaunched.error());
        }
    }
    // Screenshot mode writes no settings and no log, so pictures may be taken beside a running copy.
    platform::FileLock lock = screenshot ? platform::FileLock::try_lock({}) : instance::lock_current(lock_wait());
    if (lock.state() == platform::FileLock::State::Busy) {
        const std::string text = instance::open_text(instance::name());
        std::fprintf(stderr, "%s\n", text.c_str());
        platform::message_box("KYB-WOM", text);
        return 1;
    }

    // A termination request closes the window like the operator would, so the radio is left unkeyed.
    platform::install_termination_handler();
    std::optional<int> screenshot_exit;
    const auto status = app::shell::run(window_options(screenshot.has_value()), [&] {
        auto application = app::KybApp::create(screenshot, [&](int code) { screenshot_exit = code; });
        application->bound_exit = app::end_process_after;
        return application;
    });
    if (!status.ok()) {
        std::fprintf(stderr, "Error: %s\n", status.error().c_str());
        return 1;
    }
    return screenshot_exit.value_or(0);
}

}  // namespace kyb_wom::main
