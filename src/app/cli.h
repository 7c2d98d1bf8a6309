#pragma once
// The command line: `quillory COMMAND [ARGS]`. Every command writes to the streams it is
// given, so tests run it in-process.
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

// Prints "quillory: MESSAGE" on standard error and returns usageError.
int usage(Io io, const std::string& message);

}  // namespace Cli
