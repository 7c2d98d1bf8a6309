#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "app/progress.h"
#include "engine/sweep.h"

namespace Cli {
namespace {

// One field of a plain preview line: tabs and line breaks would split the line, so control
// characters are written as \t, \n, \r or \xNN, and a backslash as \\ so the form reads back
// unambiguously.
std::string plainField(const std::string& s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7f)
            out += std::string("\\x") + hex[c >> 4] + hex[c & 0xf];
        else
            out += ch;
    }
    return out;
}

}  // namespace

int preview(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return usage(io, "preview: the only option is --json");
    const Settings settings = Settings::load();
    const auto rows = Engine::preview(settings, progressLine(io.err, io.errIsTerminal));
    clearProgress(io.err, io.errIsTerminal);
    if (read.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& row : rows)
            list.push_back({{"status", row.status.text()}, {"oldPath", row.oldPath}, {"newName", row.newName}});
        writeJson(io.out, list);
        return ok;
    }
    for (const auto& row : rows)
        io.out << plainField(row.status.text()) << "\t" << plainField(row.oldPath) << "\t" << plainField(row.newName)
               << "\n";
    return ok;
}

}  // namespace Cli
