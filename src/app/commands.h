#pragma once
// One function per command, each in its own file cmd_NAME.cpp. `args` are the command's own
// arguments (after its name), read with readArguments (app/arguments.h).
#include <string>
#include <vector>

#include "app/cli.h"

namespace Cli {

int status(const std::vector<std::string>& args, Io io);
int sweep(const std::vector<std::string>& args, Io io);
int preview(const std::vector<std::string>& args, Io io);
int describe(const std::vector<std::string>& args, Io io);
int history(const std::vector<std::string>& args, Io io);
// key set|clear|status: the API key in the secret store. `set` reads it from standard input.
int key(const std::vector<std::string>& args, Io io);
int undo(const std::vector<std::string>& args, Io io);
// --help and --version; both ignore their arguments.
int help(const std::vector<std::string>& args, Io io);
int version(const std::vector<std::string>& args, Io io);

// A command as the dispatch and --help know it.
struct Command {
    const char* name;
    const char* synopsis;  // as --help shows it, after "quillory "
    const char* summary;
    // Null for the commands that analyse files: those go to the caller's handoff.
    int (*run)(const std::vector<std::string>&, Io);
};

// The commands, in the order --help lists them.
const std::vector<Command>& commands();

}  // namespace Cli
