// Times Engine::isGenericName over file names read from standard input, one a line.
//
//   find /usr/share /usr/lib /usr/include /etc -type f -printf '%f\n' | sort -u |
//       build-bench/bench/quillory_name_patterns_bench
//
// Prints how many names were read, how many of them are machine-made, and the mean time of one
// test (three passes over all the names, after one warm-up call).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/scan.h"

int main() {
    std::vector<std::string> names;
    for (std::string line; std::getline(std::cin, line);) names.push_back(line);
    if (names.empty()) {
        std::fprintf(stderr, "no names on standard input\n");
        return 2;
    }
    Engine::isGenericName("warm-up.txt");
    long machineMade = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 3; ++pass)
        for (const std::string& n : names) machineMade += Engine::isGenericName(n) ? 1 : 0;
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("%zu names, %ld machine-made, %.2f us a name\n", names.size(), machineMade / 3,
                std::chrono::duration<double, std::micro>(took).count() / (3.0 * static_cast<double>(names.size())));
    return 0;
}
