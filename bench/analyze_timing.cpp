// Times Engine::analyze on each file given, one after another on one thread as a sweep runs
// it, after one warm-up call that starts the recognisers (as the first file of a sweep would).
// Prints "MILLISECONDS PATH" a line, then the median and the peak resident memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "describe/analyze.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    Engine::analyze(argv[1]);
    std::vector<double> times;
    for (int i = 1; i < argc; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const Info info = Engine::analyze(argv[i]);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        std::printf("%8.1f %s labels=%zu ocr=%zu\n", ms, argv[i], info.labels.size(), info.ocr.size());
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("median %.1f ms over %zu files; peak resident memory %ld MB\n", median, n, usage.ru_maxrss / 1024);
}
