// The whole command line in one process, the analysing commands included (kept apart from
// cli.cpp so that a program without the analysis libraries can link the rest).
#include "app/cli.h"
#include "app/commands.h"

namespace Cli {

int run(const std::vector<std::string>& args, Io io) {
    return run(args, io, [](const std::string& command, const std::vector<std::string>& rest, Io io) {
        if (command == "sweep") return sweep(rest, io);
        if (command == "preview") return preview(rest, io);
        if (command == "models") return models(rest, io);
        return describe(rest, io);
    });
}

}  // namespace Cli
