#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/app_start.h"
#include "app/cli.h"
#include "describe/analysis_worker.h"
#include "settings/host_zone.h"

int main(int argc, char** argv) {
    HostZone::adopt();
    std::vector<std::string> args(argv + 1, argv + argc);
    // The analysis worker mode, started by the sweep's pool with its socket on a known
    // descriptor; without that socket the argument is an ordinary unknown command.
    if (args.size() == 1 && args[0] == Engine::kWorkerArgument && Engine::hasWorkerChannel())
        return Engine::serveAnalysis();
    if (args.empty()) return App::start(argc, argv, false);
    if (args.size() == 1 && args[0] == "--login") return App::start(argc, argv, true);
    return Cli::run(args, Cli::Io{std::cout, std::cerr, std::cin, ::isatty(STDERR_FILENO) == 1});
}
