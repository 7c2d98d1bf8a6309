// One Engine::scan over the folder given on the command line, for timing from outside.
//
//   quillory_scan_bench ROOT [--all-candidates]
//
// The look-back time is the epoch, so the age of the tree does not matter. By default the
// minimum age is out of reach, so every file that passes the cheap tests is counted as too
// new: the path an ordinary sweep takes for the many old files it passes over. With
// --all-candidates the minimum age is 0 and every such file becomes a candidate, with its
// name pattern and date (metadata included) worked out: the most a scan can have to do.
// Prints the number of candidates and of too-new files, and the time Engine::scan itself took
// (without starting the process and loading its libraries).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/scan.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [--all-candidates]\n", argv[0]);
        return 2;
    }
    Settings settings;
    settings.folders = {argv[1]};
    const bool all = argc > 2 && std::strcmp(argv[2], "--all-candidates") == 0;
    settings.minAgeHours = all ? 0 : std::numeric_limits<std::int32_t>::max();
    const auto start = std::chrono::steady_clock::now();
    const ScanResult r = Engine::scan(settings, TimePoint{});
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("candidates %zu tooNew %lld scanMicroseconds %lld\n", r.cands.size(), static_cast<long long>(r.tooNew),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    return 0;
}
