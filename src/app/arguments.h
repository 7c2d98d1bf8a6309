#pragma once
// The one reader of a command's arguments (those after its name). The only option any command
// takes is --json; a command that takes none reads every argument as an operand, dashes and
// all, so a day or an action is never mistaken for an option.
#include <optional>
#include <string>
#include <vector>

namespace Cli {

// What a command accepts besides its name.
struct Accepts {
    bool json = false;      // the --json option, any number of times
    bool operands = false;  // arguments that are not options: files, a day, an action
};

struct Arguments {
    bool json = false;
    std::vector<std::string> operands;
    // The first argument the command does not accept: an unknown option, or an operand where
    // the command takes none. The command reports it as a usage error.
    std::optional<std::string> unexpected;
};

// Reads `args` for a command that accepts `accepts`. With both --json and operands, a "--"
// ends the options (what follows is an operand, "--json" too) and a lone "-" is an operand.
Arguments readArguments(const std::vector<std::string>& args, Accepts accepts);

// True when `arg` is shaped like the name of an option ("--yaml", "-v", "--"), which a usage
// error may show back. Any other argument is never shown: a value typed in the wrong place
// may be a key, and a "--name=value" carries one.
bool isOptionName(const std::string& arg);

}  // namespace Cli
