#pragma once
// One function per command, each in its own file cmd_NAME.cpp. `args` are the command's own
// arguments (after its name), read with readArguments (app/arguments.h).
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "engine/rename_log.h"
#include "engine/sweep.h"

namespace Cli {

int status(const std::vector<std::string>& args, Io io);
int sweep(const std::vector<std::string>& args, Io io);
int preview(const std::vector<std::string>& args, Io io);
// `preview` where no file needs describing, as preview() would run it; empty, with nothing
// written, when a file needs describing, remote descriptions are on or the arguments are not
// a preview's, which are left to preview(). Links no analysis library.
std::optional<int> previewWithoutAnalysis(const std::vector<std::string>& args, Io io);
// The rows of a preview as `preview` writes them: one JSON list with `json`, else one line per
// row, its status, old path and new name apart by tabs, and last the sentence the sweep
// would say (Engine::previewMessage of the rows and `counts`).
int writePreview(const std::vector<LogRow>& rows, const Engine::PreviewCounts& counts, bool json, Io io);
int describe(const std::vector<std::string>& args, Io io);
int history(const std::vector<std::string>& args, Io io);
// key set|clear|status: the API key in the secret store. `set` reads it from standard input.
int key(const std::vector<std::string>& args, Io io);
int undo(const std::vector<std::string>& args, Io io);
// models [fetch]: the models the analysis uses, installed or missing; fetch downloads the
// missing ones. Run by quillory-app: the download links libcurl.
int models(const std::vector<std::string>& args, Io io);
// --help and --version; both ignore their arguments.
int help(const std::vector<std::string>& args, Io io);
int version(const std::vector<std::string>& args, Io io);

// A command as the dispatch and --help know it.
struct Command {
    const char* name;
    const char* synopsis;  // as --help shows it, after "quillory "
    const char* summary;
    // Null for the commands that analyse files or download: those go to the caller's handoff.
    int (*run)(const std::vector<std::string>&, Io);
    const char* details;  // what `quillory NAME --help` says after the usage line
};

// `quillory NAME --help`: the command's usage, what it does, its options, where the settings
// are and the exit statuses, on standard output. Returns ok.
int commandHelp(const Command& command, Io io);

// True when `args` (a command's own) ask for its help: "--help" or "-h" before any "--".
bool asksForHelp(const std::vector<std::string>& args);

// The commands, in the order --help lists them.
const std::vector<Command>& commands();

}  // namespace Cli
