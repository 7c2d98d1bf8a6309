#include "platform/login_item.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/programs.h"

namespace LoginItem {
namespace {

std::string configHome() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
    return Paths::join(Paths::home(), ".config");
}

// Quotes an argument for the Exec key of a desktop entry: the argument quoting of the Exec
// key, a literal "%" doubled, then the backslash escape of every string value on top.
std::string execQuote(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A string value with its escapes undone: \s, \n, \t, \r and \\.
std::string unescapeValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char e = value[++i];
        out += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
    }
    return out;
}

// The program of an Exec line (already unescaped as a string value): its first word, with
// the argument quoting undone and "%%" read as "%".
std::string execProgram(const std::string& exec) {
    std::string out;
    const bool quoted = !exec.empty() && exec[0] == '"';
    for (std::size_t i = quoted ? 1 : 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted ? c == '"' : c == ' ') break;
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            out += exec[++i];
            continue;
        }
        if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
        out += c;
    }
    return out;
}

// A program named without a folder is looked up in PATH, as the session starting it would.
std::string resolveProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = Paths::join(dir, name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

}  // namespace

std::string entryPath() { return configHome() + "/autostart/quillory.desktop"; }

namespace {

// The program a switched-on entry starts, as written in its Exec key (unquoted); nothing when
// there is no entry, it is switched off or it has no Exec key.
std::optional<std::string> shownProgram() {
    const auto text = readSmallFile(entryPath());
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line, exec;
    bool inEntry = false, hidden = false;
    while (std::getline(in, line)) {
        line = std::string(Engine::trimBlanks(line, Engine::Blanks::Ascii));
        if (line.starts_with("[")) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view key = Engine::trimBlanks(std::string_view(line).substr(0, eq), Engine::Blanks::Ascii);
        const std::string value(Engine::trimBlanks(std::string_view(line).substr(eq + 1), Engine::Blanks::Ascii));
        if (key == "Hidden" && value == "true")
            hidden = true;
        else if (key == "X-GNOME-Autostart-enabled" && value == "false")  // GNOME's own switch
            hidden = true;
        else if (key == "Exec")
            exec = unescapeValue(value);
    }
    if (hidden || exec.empty()) return std::nullopt;
    return execProgram(exec);
}

bool runs(const std::string& written, const std::string& program) {
    std::error_code ec;
    const std::string target = resolveProgram(written);
    return !target.empty() && std::filesystem::equivalent(target, program, ec);
}

}  // namespace

bool isEnabled(const std::string& program) {
    const auto written = shownProgram();
    return written && runs(*written, program);
}

std::optional<std::string> otherProgram(const std::string& program) {
    const auto written = shownProgram();
    if (!written || runs(*written, program)) return std::nullopt;
    const std::string target = resolveProgram(*written);
    return target.empty() ? *written : target;
}

Result<void> setEnabled(bool on, const std::string& program) {
    const std::string path = entryPath();
    std::error_code ec;
    if (!on) {
        std::filesystem::remove(path, ec);
        if (ec) Log::failure("could not remove the autostart entry " + path, ec);
        return ec ? Result<void>(ec) : Result<void>();
    }
    // A failure here shows in the write that follows.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quillory\n"
        "Comment=Gives new files tidy names with a date stamp\n"
        "Exec=" +
        execQuote(program) +
        " --login\n"
        "Icon=quillory\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    auto written = replaceFileAtomically(path, entry);
    if (!written) Log::failure("could not write the autostart entry " + path, written.error());
    return written;
}

std::string currentProgram() { return Programs::commandLine(); }

}  // namespace LoginItem
