#pragma once
// One function per command. `args` are the command's own arguments (after its name).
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

}  // namespace Cli
