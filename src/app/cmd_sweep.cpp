#include <nlohmann/json.hpp>
#include <ostream>

#include "app/commands.h"
#include "app/progress.h"
#include "engine/sweep.h"

using nlohmann::json;

namespace Cli {
namespace {

// Parses the only option these commands take. False on anything else.
bool jsonFlag(const std::vector<std::string>& args, bool& asJson) {
    asJson = false;
    for (const auto& a : args) {
        if (a != "--json") return false;
        asJson = true;
    }
    return true;
}

std::string dump(const json& j) { return j.dump(2, ' ', false, json::error_handler_t::replace); }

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

int sweep(const std::vector<std::string>& args, Io io) {
    bool asJson;
    if (!jsonFlag(args, asJson)) return usage(io, "sweep: the only option is --json");
    const Settings settings = Settings::load();
    // Another sweep of the same data (the app's scheduled one, say) is waited for: this one
    // then sweeps what is left, so the message printed is always this sweep's own.
    const SweepResult r = Engine::sweep(settings, progressLine(io.err, io.errIsTerminal), 0, [&] {
        io.err << Engine::alreadyRunning << " Waiting for it to finish." << std::endl;
    });
    clearProgress(io.err, io.errIsTerminal);
    if (asJson) {
        io.out << dump({{"renamed", r.renamed},
                        {"skipped", r.skipped},
                        {"needs", r.needs},
                        {"candidates", r.candidates},
                        {"message", r.message}})
               << "\n";
    } else {
        io.out << r.message << "\n";
    }
    return ok;
}

int preview(const std::vector<std::string>& args, Io io) {
    bool asJson;
    if (!jsonFlag(args, asJson)) return usage(io, "preview: the only option is --json");
    const Settings settings = Settings::load();
    const auto rows = Engine::preview(settings, progressLine(io.err, io.errIsTerminal));
    clearProgress(io.err, io.errIsTerminal);
    if (asJson) {
        json list = json::array();
        for (const auto& row : rows)
            list.push_back({{"status", row.status.text()}, {"oldPath", row.oldPath}, {"newName", row.newName}});
        io.out << dump(list) << "\n";
        return ok;
    }
    for (const auto& row : rows)
        io.out << plainField(row.status.text()) << "\t" << plainField(row.oldPath) << "\t" << plainField(row.newName)
               << "\n";
    return ok;
}

}  // namespace Cli
