#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/arguments.h"
#include "app/commands.h"
#include "platform/secret_store.h"

namespace Cli {
namespace {

// One line of standard input without its line ending. When standard input is a terminal the
// typing is not echoed.
std::string readKey(Io io) {
    const bool terminal = &io.in == &std::cin && ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        io.err << "API key: " << std::flush;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(io.in, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        io.err << "\n";
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool envKeySet() {
    const char* env = std::getenv("QUILLORY_API_KEY");
    return env && *env;
}

}  // namespace

int key(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.operands = true});
    if (read.operands.size() != 1) return usage(io, "key: expected one of set, clear, status");
    const std::string& action = read.operands.front();
    if (action == "set") {
        const std::string k = readKey(io);
        if (k.empty()) return usage(io, "key set: no key on standard input");
        // The key must also read back: only then will the next command find it.
        if (const auto saved = Keychain::save(k); !saved || Keychain::stored() != k) {
            io.err << "quillory: key set: the key could not be stored in the secret service; on a machine without "
                      "one, set QUILLORY_API_KEY in Quillory's environment instead (used when set and not empty, "
                      "never written anywhere)\n";
            return failure;
        }
        io.out << "API key stored.\n";
        return ok;
    }
    if (action == "clear") {
        // A store that failed may still hold nothing, and then nothing is left.
        if (const auto removed = Keychain::save(""); !removed && !Keychain::stored().empty()) {
            io.err << "quillory: key clear: the key could not be removed from the secret service\n";
            return failure;
        }
        io.out << "No API key is stored.\n";
        return ok;
    }
    if (action == "status") {
        if (!Keychain::stored().empty())
            io.out << "An API key is stored.\n";
        else if (Keychain::reachable())
            io.out << "No API key is stored.\n";
        else
            io.out << "No API key is stored: no secret service is reachable.\n";
        if (envKeySet()) io.out << "QUILLORY_API_KEY is set and is used in its place.\n";
        return ok;
    }
    // The action is never shown back: it may be the key itself, typed in the wrong place.
    return usage(io, "key: unknown action (expected set, clear or status)");
}

}  // namespace Cli
