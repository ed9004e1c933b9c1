// Starting the program for an instance, and its desktop shortcut.
#include "platform/launch.hpp"

#include "instance/instance.hpp"
#include "platform/datadir.hpp"
#include "platform/home.hpp"

namespace kyb_wom::instance {

// The file in the program folder comes first. When that folder is unknown, or the file is absent
// or cannot be checked, the path of the running executable is used.
util::Result<std::filesystem::path> program() {
    if (auto dir = platform::program_dir()) {
        auto file = *dir / std::string(platform::PROGRAM_FILE_NAME);
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) return file;
    }
    return platform::executable_path();
}

util::Result<std::string> launch(std::string_view typed) {
    std::string clean_name = clean(typed);
    // For an instance that already has its settings file, create only returns the name; a new one
    // gets its settings before its process starts. A name that cleans to nothing skips this step
    // and is started without arguments.
    if (!clean_name.empty()) {
        auto created = create(clean_name);
        if (!created) return util::Err{created.error()};
    }
    auto file = program();
    if (!file) return util::Err{file.error()};
    std::vector<std::string> args;
    if (!clean_name.empty()) args = {"--instance", clean_name};
    auto started = platform::spawn_detached(*file, args);
    if (!started) return util::Err{"avvio non riuscito: " + started.error()};
    return clean_name;
}

util::Result<std::filesystem::path> desktop_shortcut(std::string_view typed) {
    // Unlike launch, an empty name ends here with an error, because create refuses it.
    auto created = create(typed);
    if (!created) return util::Err{created.error()};
    auto file = program();
    if (!file) return util::Err{file.error()};
    std::optional<std::filesystem::path> icon;
    if (auto dir = platform::program_dir()) icon = platform::shortcut_icon(*dir);
    return platform::create_instance_shortcut({*created, *file, icon});
}

}  // namespace kyb_wom::instance
