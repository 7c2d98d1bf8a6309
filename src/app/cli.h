#pragma once
// The command line: `quillory COMMAND [ARGS]`. Every command writes to the streams it is
// given, so tests run it in-process.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace Cli {

struct Io {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool errIsTerminal = false;  // progress displays only go to a terminal
};

// Exit statuses.
constexpr int ok = 0;
constexpr int failure = 1;
constexpr int usageError = 2;

// Runs the command line `args` (without the program name). Returns the exit status.
int run(const std::vector<std::string>& args, Io io);

// True for the commands that analyse files (sweep, preview, describe) or download models
// (models). They load the analysis libraries or libcurl, so the small `quillory` program hands
// them to `quillory-app`.
bool analyses(const std::string& command);

// Runs an analysing command: its name and its own arguments.
using Handoff = std::function<int(const std::string& command, const std::vector<std::string>& args, Io io)>;

// Runs `args` as run() does, except that an analysing command goes to `analysing`. Only
// run() itself links the analysing commands.
int run(const std::vector<std::string>& args, Io io, const Handoff& analysing);

// Prints "quillory: MESSAGE" on standard error and returns usageError.
int usage(Io io, const std::string& message);

}  // namespace Cli
