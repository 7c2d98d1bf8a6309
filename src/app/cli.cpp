#include "app/cli.h"

#include <exception>
#include <new>
#include <ostream>
#include <system_error>

#include "app/arguments.h"
#include "app/commands.h"

namespace Cli {

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"sweep", "sweep [--json]", "one sweep now with the stored settings", nullptr},
        {"preview", "preview [--json]", "what a sweep would do now, renaming nothing", nullptr},
        {"describe", "describe [--json] FILE...", "analysis and description of each file", nullptr},
        {"history", "history [--json]", "the sweeps of the last 12 days, newest first", history},
        {"status", "status [--json]", "last sweep, next sweep, files waiting, needing a name or review", status},
        {"key", "key set|clear|status",
         "store the API key (read from standard input), remove it, or say whether one is stored", key},
        {"undo", "undo DAY", "move back the renames of DAY (yyyy-MM-dd)", undo},
        {"models", "models [fetch]", "the models the analysis uses; fetch downloads the missing ones", nullptr},
    };
    return table;
}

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
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (name == "--help" || name == "-h" || name == "help") return help(rest, io);
    if (name == "--version") return version(rest, io);
    // A command the system refuses memory or a thread ends with one line, never an abort;
    // each rename it made is in the log already (the journal writes it before the move).
    try {
        for (const auto& c : commands())
            if (name == c.name) return c.run ? c.run(rest, io) : analysing(name, rest, io);
    } catch (const std::bad_alloc&) {
        io.err << "quillory: " << name << ": out of memory\n";
        return failure;
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::resource_unavailable_try_again)
            io.err << "quillory: " << name << ": could not start a thread: " << e.code().message() << "\n";
        else
            io.err << "quillory: " << name << ": " << e.what() << "\n";
        return failure;
    } catch (const std::exception& e) {
        io.err << "quillory: " << name << ": " << e.what() << "\n";
        return failure;
    }
    // Only an option's name is shown back: anything else may be a key typed in the wrong place.
    return usage(io, isOptionName(name) ? "unknown command '" + name + "' (see quillory --help)"
                                        : "unknown command (see quillory --help)");
}

}  // namespace Cli
