// The output of `quillory preview`, and the preview of a plan that needs no file analysis,
// apart from the command itself (cmd_preview.cpp): the command line `quillory` links this file
// without the analysis libraries.
#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "app/notices.h"
#include "app/progress.h"
#include "engine/preview.h"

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

int writePreview(const std::vector<LogRow>& rows, const Engine::PreviewCounts& counts, bool json, Io io) {
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& row : rows)
            list.push_back({{"status", row.status.text()}, {"oldPath", row.oldPath}, {"newName", row.newName}});
        writeJson(io.out, list);
        return ok;
    }
    for (const auto& row : rows)
        io.out << plainField(row.status.text()) << "\t" << plainField(row.oldPath) << "\t" << plainField(row.newName)
               << "\n";
    // Last, what the sweep would say: the line a sweep prints, too-new files included.
    io.out << Engine::previewMessage(rows, counts) << "\n";
    return ok;
}

std::optional<int> previewWithoutAnalysis(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return std::nullopt;
    const Settings settings = Settings::load();
    // With remote descriptions on, the preview reads the key whatever it finds.
    if (settings.useAI) return std::nullopt;
    Engine::PreviewCounts counts;
    const auto rows = Engine::previewWithoutAnalysis(settings, &counts);
    if (!rows) return std::nullopt;
    clearProgress(io.err, io.errIsTerminal);
    tellAboutFolders(settings, io);
    tellAboutStorage(settings, io, "A sweep now would not run.");
    return writePreview(*rows, counts, read.json, io);
}

}  // namespace Cli
