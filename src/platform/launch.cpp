/*
 * Builds launcher texts for both platforms without touching the desktop, and looks up the icon
 * file. The PowerShell command puts each path through powershell_quote, while a desktop entry
 * passes the program through desktop_exec_arg first and desktop_escape second, because the entry's
 * reader undoes these layers in the opposite order.
 */
#include "platform/launch.hpp"

#include "util/utf8.hpp"

namespace kyb_wom::platform {

std::string powershell_quote(std::string_view text) {
    std::string out;
    for (char32_t c : util::code_points(text)) {
        std::string ch = util::encode_utf8(c);
        out += ch;
        // PowerShell also accepts the curly quotes as string delimiters, so each is doubled as
        // itself: D'Arco becomes D''Arco.
        if (c == U'\'' || (c >= 0x2018 && c <= 0x201B)) out += ch;
    }
    return out;
}

std::string powershell_shortcut_command(std::string_view lnk, std::string_view program, std::string_view instance,
                                        std::string_view workdir, std::optional<std::string_view> icon) {
    std::string icon_part = icon ? "$s.IconLocation='" + powershell_quote(*icon) + "';" : std::string();
    // `instance` goes in without quoting, so it must already be a clean name with no quotes or
    // spaces.
    return "$s=(New-Object -ComObject WScript.Shell).CreateShortcut('" + powershell_quote(lnk) + "');$s.TargetPath='" +
           powershell_quote(program) + "';$s.Arguments='--instance " + std::string(instance) +
           "';$s.WorkingDirectory='" + powershell_quote(workdir) + "';" + icon_part + "$s.Save()";
}

std::string desktop_exec_arg(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        // A lone % would start a field code in Exec, so 50% is written 50%%.
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string desktop_escape(std::string_view value) {
    std::string out;
    // The index matters for spaces: only one in first place needs \s, since readers drop blanks
    // after the equals sign.
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> desktop_entry(std::string_view instance, std::string_view program, std::string_view workdir,
                                         std::optional<std::string_view> icon) {
    auto has_line_end = [](std::string_view s) { return s.find_first_of("\n\r") != std::string_view::npos; };
    if (has_line_end(program) || has_line_end(workdir) || (icon && has_line_end(*icon))) return std::nullopt;
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=KYB-WOM " + std::string(instance) + "\n";
    text += "Comment=KYB-WOM, istanza " + std::string(instance) + "\n";
    // Two layers: a $ in the path becomes \$ as an argument and \\$ in the file.
    text += "Exec=" + desktop_escape(desktop_exec_arg(program) + " --instance " + std::string(instance)) + "\n";
    text += "Path=" + desktop_escape(workdir) + "\n";
    if (icon) text += "Icon=" + desktop_escape(*icon) + "\n";
    text += "Terminal=false\nCategories=HamRadio;Network;\n";
    return text;
}

std::optional<std::filesystem::path> shortcut_icon(const std::filesystem::path& dir) {
#ifdef _WIN32
    constexpr const char* names[] = {"kyb-wom.ico"};
#else
    constexpr const char* names[] = {"kyb-wom.png", "kyb-wom.svg", "kyb-wom.ico"};
#endif
    for (const char* name : names) {
        // With an error code, a missing or unreadable candidate counts as absent instead of
        // throwing, and the next name is tried.
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / name, ec)) return dir / name;
    }
    return std::nullopt;
}

}  // namespace kyb_wom::platform
