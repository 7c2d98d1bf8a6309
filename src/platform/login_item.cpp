#include "platform/login_item.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "settings/atomic_file.h"
#include "settings/paths.h"

namespace LoginItem {
namespace {

std::string configHome() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
    return Paths::join(Paths::home(), ".config");
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    const auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Quotes an argument for the Exec key of a desktop entry.
std::string execQuote(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The program of an Exec line: its first word, with desktop-entry quoting undone.
std::string execProgram(const std::string& exec) {
    std::string out;
    std::size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            out += exec[i];
        }
        return out;
    }
    const auto space = exec.find(' ');
    return exec.substr(0, space);
}

}  // namespace

std::string entryPath() { return configHome() + "/autostart/quillory.desktop"; }

bool isEnabled(const std::string& program) {
    const auto text = readWholeFile(entryPath());
    if (!text) return false;
    std::istringstream in(*text);
    std::string line, exec;
    bool inEntry = false, hidden = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.starts_with("[")) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (key == "Hidden") hidden = value == "true";
        else if (key == "Exec") exec = value;
    }
    if (hidden || exec.empty()) return false;
    std::error_code ec;
    return std::filesystem::equivalent(execProgram(exec), program, ec);
}

void setEnabled(bool on, const std::string& program) {
    const std::string path = entryPath();
    std::error_code ec;
    if (!on) {
        std::filesystem::remove(path, ec);
        return;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quillory\n"
        "Comment=Gives new files tidy names with a date stamp\n"
        "Exec=" + execQuote(program) + " --login\n"
        "Icon=quillory\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    replaceFileAtomically(path, entry);
}

std::string currentProgram() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace LoginItem
