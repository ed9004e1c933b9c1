#pragma once
// A stand-in for Windows PowerShell running our OmniRig script: an executable under a test SystemRoot that
// checks its command line, then speaks the script's line protocol. Every line it gets goes to a log; the
// answer to "g" is read from a file the test writes; marker files make it drop out or fall silent.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"
#include "support/shell_script.hpp"

namespace kyb_wom::testing {

class FakePowerShell {
public:
    // `first` is the script's first line; an empty text makes a fake that never speaks.
    explicit FakePowerShell(std::vector<std::string> subfolders = {"System32"}, const std::string& first = "OK IC-7300")
        : windows_(dir_ / "Windows") {
        const auto d = dir_.path().string();
        write("state", "S 4 14074000 33554432 On-line");
        for (const auto& sub : subfolders) {
            const std::string log = d + "/log-" + sub;
            std::string body = R"(
[ "$1 $2 $3 $4 $5 $6 $8" = "-NoLogo -NoProfile -NonInteractive -ExecutionPolicy Bypass -File -Rig" ] || { echo "ERR argomenti: $*"; exit 1; }
[ -f "$7" ] || { echo "ERR script mancante"; exit 1; }
echo "rig $9" >> LOG
)";
            body += first.empty() ? "while IFS= read -r line; do echo \"$line\" >> LOG; done\nexit 0\n"
                                  : "echo '" + first + "'\n";
            body += R"(while IFS= read -r line; do
    echo "$line" >> LOG
    [ -f DIR/silent ] && continue
    case "$line" in
        q) exit 0 ;;
        g) if [ -f DIR/drop ]; then rm -f DIR/drop; exit 0; fi; cat DIR/state ;;
        "f "*|"m "*|"t "*|"s "*|x) echo OK ;;
        *) echo "ERR comando" ;;
    esac
done
echo "eof" >> LOG
)";
            replace(body, "LOG", log);
            replace(body, "DIR", d);
            testing::shell_script(powershell(sub), body);
        }
        ::setenv("SystemRoot", windows_.c_str(), 1);
    }
    ~FakePowerShell() { ::unsetenv("SystemRoot"); }

    std::filesystem::path powershell(const std::string& sub) const {
        return windows_ / sub / "WindowsPowerShell" / "v1.0" / "powershell.exe";
    }
    // The instance folder handed to the link.
    std::filesystem::path own_dir() const { return dir_ / "instance"; }
    // Replaces a file whole, so the stand-in never reads it half written.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / (name + ".new")) << text << "\n";
        std::filesystem::rename(dir_ / (name + ".new"), dir_ / name);
    }
    void remove(const std::string& name) const { std::filesystem::remove(dir_ / name); }
    std::vector<std::string> log(const std::string& sub = "System32") const {
        std::ifstream in(dir_ / ("log-" + sub));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // Whether the radio transmits, by the last "t" line received.
    bool keyed() const {
        bool on = false;
        for (const auto& l : log())
            if (l.starts_with("t ")) on = l == "t 1";
        return on;
    }

private:
    static void replace(std::string& s, const std::string& from, const std::string& to) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    ScratchDir dir_{"kyb-omnirig"};
    std::filesystem::path windows_;
};

}  // namespace kyb_wom::testing
