// A stand-in for the external programs the tests start (jt9 above all), the same on POSIX and on Windows.
// It runs the script it finds beside itself (its own path with the extension ".fake"), one command a line:
//     out TEXT / err TEXT         TEXT and a line end on standard output / standard error
//     outn TEXT / errn TEXT       the same without the line end
//     sleep SECONDS               (fractions allowed)
//     exit CODE
//     write FILE TEXT             FILE made anew with TEXT and a line end
//     args FILE                   FILE made anew with the arguments, one a line
//     copy FROM TO                a copy of file FROM
//     move FROM TO                file FROM renamed
//     waitgone FILE               waits (20 ms at a time) while FILE exists
//     cat                         standard input copied to standard output
//     spawn PIDFILE               starts a copy of itself that runs "child.fake" from the same folder; its id
//                                 goes into PIDFILE
//     when A B COMMAND...         COMMAND only when A and B are the same text; unless A B COMMAND... otherwise
//     repeat N COMMAND...         COMMAND N times, $i counting from 0
// In every command: $1..$9 the arguments, ${N} any argument, ${N+K} and ${N%K} an argument's number plus K or
// modulo K, $* all arguments joined by spaces, $$ the process id, $pwd the working folder, $last the last
// argument, $i the repeat count, ${env:NAME} a variable of the environment, $prio the process's priority (its
// priority class on Windows, its nice value on POSIX). In the texts of out and err, \xHH is the byte HH (so invalid
// UTF-8 can be printed).

#ifdef _WIN32
#include <windows.h>
// windows.h first: the others need its types.
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_args;
std::string g_counter;

fs::path own_path() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return fs::path(buffer);
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

long own_id() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

std::string utf8(const fs::path& p) {
    auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

fs::path path_of(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string env_text(const std::string& name) {
#ifdef _WIN32
    const std::wstring wide = path_of(name).wstring();
    const wchar_t* v = _wgetenv(wide.c_str());
    return v ? utf8(fs::path(v)) : std::string();
#else
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
#endif
}

long priority() {
#ifdef _WIN32
    return static_cast<long>(GetPriorityClass(GetCurrentProcess()));
#else
    return ::getpriority(PRIO_PROCESS, 0);
#endif
}

std::string arg(std::size_t n) { return n >= 1 && n <= g_args.size() ? g_args[n - 1] : std::string(); }

std::string expand(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '$' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        char c = in[i + 1];
        if (c >= '1' && c <= '9') {
            out += arg(static_cast<std::size_t>(c - '0'));
            ++i;
        } else if (c == '*') {
            for (std::size_t k = 0; k < g_args.size(); ++k) out += (k ? " " : "") + g_args[k];
            ++i;
        } else if (c == '$') {
            out += std::to_string(own_id());
            ++i;
        } else if (in.compare(i + 1, 3, "pwd") == 0) {
            out += utf8(fs::current_path());
            i += 3;
        } else if (in.compare(i + 1, 4, "prio") == 0) {
            out += std::to_string(priority());
            i += 4;
        } else if (in.compare(i + 1, 4, "last") == 0) {
            out += g_args.empty() ? std::string() : g_args.back();
            i += 4;
        } else if (c == 'i') {
            out += g_counter;
            ++i;
        } else if (c == '{') {
            std::size_t close = in.find('}', i);
            std::string inner = in.substr(i + 2, close - i - 2);
            i = close;
            if (inner.starts_with("env:")) {
                out += env_text(inner.substr(4));
                continue;
            }
            std::size_t op = inner.find_first_of("+%");
            std::string value = arg(std::stoul(inner.substr(0, op)));
            if (op == std::string::npos) {
                out += value;
            } else {
                long a = std::stol(value), b = std::stol(inner.substr(op + 1));
                out += std::to_string(inner[op] == '+' ? a + b : a % b);
            }
        } else {
            out += in[i];
        }
    }
    return out;
}

std::string unescape(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(in.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Splits off the first word of `line`.
std::string first_word(std::string& line) {
    std::size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    line = space == std::string::npos ? std::string() : line.substr(space + 1);
    return word;
}

void print(FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

void spawn(const std::string& pid_file) {
    fs::path self = own_path();
    fs::path child = self.parent_path() / (std::string("child") + self.extension().string());
    if (!fs::exists(child)) fs::copy_file(self, child);
#ifdef _WIN32
    std::wstring line = L"\"" + child.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(child.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        std::exit(97);
    std::ofstream(path_of(pid_file)) << pi.dwProcessId << "\n";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
#else
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string c = child.string();
        ::execl(c.c_str(), c.c_str(), static_cast<char*>(nullptr));
        ::_exit(97);
    }
    std::ofstream(path_of(pid_file)) << pid << "\n";
#endif
}

void run(std::string line) {
    const std::string command = first_word(line);
    if (command == "out" || command == "outn" || command == "err" || command == "errn") {
        std::string text = unescape(expand(line));
        if (command.size() == 3) text += "\n";
        print(command[0] == 'o' ? stdout : stderr, text);
    } else if (command == "sleep") {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(line)));
    } else if (command == "exit") {
        std::exit(std::stoi(line));
    } else if (command == "write") {
        std::string file = expand(first_word(line));
        std::ofstream(path_of(file), std::ios::binary) << expand(line) << "\n";
    } else if (command == "args") {
        std::ofstream out(path_of(expand(line)), std::ios::binary);
        for (const auto& a : g_args) out << a << "\n";
    } else if (command == "copy") {
        std::string from = expand(first_word(line));
        fs::copy_file(path_of(from), path_of(expand(line)), fs::copy_options::overwrite_existing);
    } else if (command == "move") {
        std::string from = expand(first_word(line));
        fs::rename(path_of(from), path_of(expand(line)));
    } else if (command == "waitgone") {
        const fs::path file = path_of(expand(line));
        while (fs::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else if (command == "cat") {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            print(stdout, std::string(buffer, n));
    } else if (command == "spawn") {
        spawn(expand(line));
    } else if (command == "when" || command == "unless") {
        std::string a = expand(first_word(line));
        std::string b = expand(first_word(line));
        if ((a == b) == (command == "when")) run(line);
    } else if (command == "repeat") {
        long n = std::stol(first_word(line));
        for (long k = 0; k < n; ++k) {
            g_counter = std::to_string(k);
            run(line);
        }
    } else if (!command.empty()) {
        print(stderr, "fake_program: unknown command " + command + "\n");
        std::exit(98);
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    for (int i = 1; i < argc; ++i) g_args.push_back(utf8(fs::path(argv[i])));
#else
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) g_args.push_back(argv[i]);
#endif
    fs::path script = own_path();
    script.replace_extension(".fake");
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        print(stderr, "fake_program: no script " + utf8(script) + "\n");
        return 99;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        run(line);
    }
    return 0;
}
