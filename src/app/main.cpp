#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return Cli::run(args, Cli::Io{std::cout, std::cerr, std::cin, ::isatty(STDERR_FILENO) == 1});
}
