#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/app_start.h"
#include "app/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return App::start(argc, argv, false);
    if (args.size() == 1 && args[0] == "--login") return App::start(argc, argv, true);
    return Cli::run(args, Cli::Io{std::cout, std::cerr, std::cin, ::isatty(STDERR_FILENO) == 1});
}
