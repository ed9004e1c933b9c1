/*
 * Starts programs with CreateProcessW and makes shortcuts by running PowerShell. spawn_detached
 * joins the arguments into one command line, lists the handles the child may inherit, and closes
 * its own process handles once the child is created. run_in_place uses the same path.
 * create_instance_shortcut passes the command from powershell_shortcut_command to run_capture and
 * then checks that the shortcut file exists.
 */
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/datadir.hpp"
#include "platform/launch.hpp"
#include "platform/process.hpp"
#include "platform/win_text.hpp"
#include "util/utf8.hpp"

namespace kyb_wom::platform {

namespace {

// One argument quoted the way the C runtime splits a command line.
void append_arg(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // Plain arguments go in bare; an empty one needs quotes, or it would vanish from the command
    // line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: n of them become 2n+1, the last one
        // escaping the quote. So a\"b turns into "a\\\"b", while the one in a\b c stays single.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

util::Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring line;
    append_arg(line, program.native());
    for (const auto& a : args) append_arg(line, win_widen(a));
    // TRUE makes the NUL handle inheritable; without it the filter below would drop it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_in;
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Only the standard handles are inherited: a pipe end that another thread is just handing to its own child
    // must not stay open in a program that outlives that child, or its reader would never see the end.
    std::vector<HANDLE> handed_down;
    for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) {
        DWORD flags = 0;
        // A handle must be inheritable to be listed, and output and error may share one handle,
        // which is entered once.
        if (h && h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags) && (flags & HANDLE_FLAG_INHERIT) &&
            std::find(handed_down.begin(), handed_down.end(), h) == handed_down.end())
            handed_down.push_back(h);
    }
    STARTUPINFOEXW six{};
    six.StartupInfo = si;
    six.StartupInfo.cb = sizeof six;
    SIZE_T attr_size = 0;
    // This first call fails on purpose and only reports the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<char> attr_store(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_store.data());
    bool listed = !handed_down.empty() && InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size);
    // The list keeps a pointer to handed_down, so that vector and attr_store must live until
    // CreateProcessW returns.
    if (listed && UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed_down.data(),
                                            handed_down.size() * sizeof(HANDLE), nullptr, nullptr))
        six.lpAttributeList = attrs;
    else
        six.StartupInfo.dwFlags &= ~STARTF_USESTDHANDLES;  // nothing to hand down: the child's defaults
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance is
    // switched on only together with the list, so it cannot widen to other handles.
    BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, six.lpAttributeList != nullptr,
                             EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &six.StartupInfo, &pi);
    std::string err = ok ? std::string() : win_error_text();
    if (listed) DeleteProcThreadAttributeList(attrs);
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (!ok) return util::Err{err};
    // Closing these handles does not end the child; it only gives up tracking it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return util::ok_status();
}

// A Windows process cannot take another image: the program starts on its own and the caller ends.
util::Status run_in_place(const std::filesystem::path& program, const std::vector<std::string>& args) {
    return spawn_detached(program, args);
}

util::Result<std::filesystem::path> create_instance_shortcut(const InstanceShortcut& s) {
    auto profile = env_path("USERPROFILE");
    std::error_code ec;
    if (!profile || !std::filesystem::is_directory(*profile / "Desktop", ec))
        return util::Err{"cartella Desktop non trovata"};
    auto lnk = *profile / "Desktop" / std::filesystem::path(win_widen("KYB-WOM " + s.instance + ".lnk"));
    std::filesystem::path workdir = s.program.has_parent_path() ? s.program.parent_path() : ".";
    std::optional<std::string> icon;
    if (s.icon) icon = path_text(*s.icon);
    ProcessSpec spec;
    spec.program = "powershell";
    spec.args = {"-NoProfile", "-NonInteractive", "-Command",
                 powershell_shortcut_command(path_text(lnk), path_text(s.program), s.instance, path_text(workdir),
                                             icon ? std::optional<std::string_view>(*icon) : std::nullopt)};
    auto run = run_capture(spec, std::chrono::seconds(30));
    if (!run) return util::Err{run.error()};
    if (run->timed_out) return util::Err{"PowerShell non ha risposto entro 30 s"};
    // Exit code 0 alone is not proof; the file must be there too.
    if (run->exit_code == 0 && std::filesystem::exists(lnk, ec)) return lnk;
    return util::Err{util::take_chars(util::trim(util::sanitize_utf8(run->err)), 200)};
}

}  // namespace kyb_wom::platform
