#include "app/cli.h"

#include <algorithm>
#include <ostream>

#include "app/commands.h"

namespace Cli {
namespace {

struct Command {
    const char* name;
    const char* synopsis;  // as --help shows it, after "quillory "
    const char* summary;
    // Null for the commands that analyse files: those go to the caller's handoff.
    int (*run)(const std::vector<std::string>&, Io);
};

// The commands, in the order --help lists them.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"sweep", "sweep [--json]", "one sweep now with the stored settings", nullptr},
        {"preview", "preview [--json]", "what a sweep would do now, renaming nothing", nullptr},
        {"describe", "describe [--json] FILE...", "analysis and description of each file", nullptr},
        {"history", "history [--json]", "the sweeps of the last 12 days, newest first", history},
        {"status", "status [--json]", "last sweep, next sweep, files waiting, needing a name or review", status},
        {"key", "key set|clear|status", "store the API key (read from standard input), remove it, or say whether one is stored", key},
        {"undo", "undo DAY", "move back the renames of DAY (yyyy-MM-dd)", undo},
    };
    return table;
}

void help(std::ostream& out) {
    out << "Usage: quillory COMMAND [ARGS]\n\n"
           "Quillory gives new files in your folders names with a date stamp.\n\n"
           "Commands:\n";
    std::size_t width = 0;
    for (const auto& c : commands()) width = std::max(width, std::string(c.synopsis).size());
    out << "  quillory" << std::string(width + 3, ' ') << "start Quillory (headless without a graphical session)\n"
        << "  quillory --login" << std::string(width > 7 ? width - 7 + 2 : 2, ' ') << "the same, as started at login\n";
    for (const auto& c : commands())
        out << "  quillory " << c.synopsis << std::string(width - std::string(c.synopsis).size() + 2, ' ')
            << c.summary << "\n";
    out << "  quillory --help" << std::string(width > 6 ? width - 6 + 2 : 2, ' ') << "this help\n"
        << "  quillory --version" << std::string(width > 9 ? width - 9 + 2 : 2, ' ') << "the version\n\n"
        << "Environment: QUILLORY_DATA (data directory), QUILLORY_API_URL (remote description service),\n"
           "QUILLORY_API_KEY (API key for machines without a secret service).\n"
           "Exit status: 0 on success, 2 on a usage error.\n";
}

}  // namespace

int usage(Io io, const std::string& message) {
    io.err << "quillory: " << message << "\n";
    return usageError;
}

bool analyses(const std::string& command) {
    for (const auto& c : commands())
        if (command == c.name) return c.run == nullptr;
    return false;
}

int run(const std::vector<std::string>& args, Io io, const Handoff& analysing) {
    if (args.empty()) return usage(io, "no command given (see quillory --help)");
    const std::string& name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        help(io.out);
        return ok;
    }
    if (name == "--version") {
        io.out << "quillory " << QUILLORY_VERSION << "\n";
        return ok;
    }
    for (const auto& c : commands()) {
        if (name != c.name) continue;
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        return c.run ? c.run(rest, io) : analysing(name, rest, io);
    }
    return usage(io, "unknown command '" + name + "' (see quillory --help)");
}

}  // namespace Cli
