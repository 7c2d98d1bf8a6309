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
        {"sweep", "sweep [--json]", "one sweep now with the stored settings", nullptr,
         "Renames the new files in the folders of the settings now, whatever the schedule says, and\n"
         "prints the sweep's one-sentence message as the last line (with --json, the counts and the\n"
         "message as one JSON object). Every outcome goes to the rename log; `quillory undo DAY`\n"
         "moves a day's renames back. Try `quillory preview` first to see what it would do.\n"
         "The folders come from the settings; the command takes none. One sweep runs at a time per\n"
         "data directory: behind another sweep it says so on standard error, waits, then sweeps.\n"
         "A data directory or rename log that cannot be used stops it before it starts (exit 1).\n"},
        {"preview", "preview [--json]", "what a sweep would do now, renaming nothing", nullptr,
         "Shows what `quillory sweep` would do now, with every safety check evaluated, renaming\n"
         "nothing and writing neither the log nor the state: one line per file (its status, its path\n"
         "and its new name, apart by tabs), then the sentence the sweep would say (\"Renamed 3 files.\",\n"
         "\"Nothing new to rename. 2 too new, next time.\"). With --json, the rows as one JSON list.\n"},
        {"describe", "describe [--json] FILE...", "analysis and description of each file", nullptr,
         "Shows what the analysis finds in each file (recognised text, labels, title, opening text,\n"
         "length) and the description it would be named by, renaming nothing. A file that is missing\n"
         "is told on standard error and the others are still described (exit 1). After --, every\n"
         "argument is a file, also one that starts with a dash.\n"},
        {"history", "history [--json]", "the 12 most recent days with sweeps, newest first", history,
         "Lists the History as the panel shows it: the 12 most recent days on which sweeps ran,\n"
         "newest first, with the counts of each day and up to its last 40 renames. Older days are in\n"
         "the rename log. With no sweep yet it says \"No sweeps yet\" (with --json, an empty list).\n"},
        {"status", "status [--json]", "last sweep, next sweep, files waiting, needing a name or review", status,
         "Shows the time and message of the last sweep and the next scheduled sweep, in local time\n"
         "(with --json, in ISO 8601 UTC), how many new files a sweep would consider now, and the\n"
         "files that need a name from you or are listed for review. A data directory or log that\n"
         "cannot be used, and a watched folder that does not exist, are told on standard error.\n"},
        {"key", "key set|clear|status", "store the API key (read from standard input), remove it, or check it", key,
         "set reads one line from standard input (`quillory key set < keyfile`, or type it at the\n"
         "prompt, which does not echo) and stores it in the desktop's secret service; clear removes\n"
         "it; status says whether one is stored. The key is never printed. On a machine without a\n"
         "secret service, set QUILLORY_API_KEY in Quillory's environment instead (used when set and\n"
         "not empty, never written anywhere); key set then exits with 1.\n"},
        {"undo", "undo DAY", "move back the renames of DAY (yyyy-MM-dd)", undo,
         "Moves every file renamed on DAY (as `quillory history` lists the days, for example\n"
         "2026-11-05) back to its old name, newest first, and prints \"Moved back N files.\". A file\n"
         "that is gone, or whose old name is taken again, stays where it is.\n"},
        {"models", "models [fetch]", "the models the analysis uses; fetch downloads the missing ones", nullptr,
         "Lists the models the analysis uses: each one Quillory downloads on request, installed or\n"
         "not (its size, source and licence), and those that come with Quillory and Debian's\n"
         "packages. With fetch, downloads the missing ones into ~/.cache/quillory/models\n"
         "($XDG_CACHE_HOME), checking each file's size and SHA-256; an interrupted download resumes\n"
         "where it stopped. A folder of your own is searched first: $QUILLORY_MODELS, then the\n"
         "modelsFolder setting (as FOLDER/FILE or FOLDER/REPOSITORY/FILE).\n"},
    };
    return table;
}

int usage(Io io, const std::string& message) {
    io.err << "quillory: " << message << "\n";
    return usageError;
}

bool asksForHelp(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--") return false;  // what follows is a file, a day or an action
        if (a == "--help" || a == "-h") return true;
    }
    return false;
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
    if (name == "--help" || name == "-h" || name == "help") {
        // "quillory help sweep" is "quillory sweep --help".
        if (!rest.empty())
            for (const auto& c : commands())
                if (rest.front() == c.name) return commandHelp(c, io);
        return help(rest, io);
    }
    if (name == "--version") return version(rest, io);
    for (const auto& c : commands())
        if (name == c.name && asksForHelp(rest)) return commandHelp(c, io);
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
