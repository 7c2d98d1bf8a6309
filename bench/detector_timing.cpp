// Times the object detector alone on each image given (thumbnail made beforehand, as analysis
// hands it over), one after another on one thread, after one warm-up call that loads the
// network. Prints "MILLISECONDS PATH" and the labels the findings give (with their best
// score) a line, then the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/objects.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE...\n", argv[0]);
        return 2;
    }
    if (const auto warm = Engine::thumbnail(argv[1])) Engine::detectObjects(*warm);
    std::vector<double> times;
    for (int i = 1; i < argc; ++i) {
        const auto thumb = Engine::thumbnail(argv[i]);
        if (!thumb) {
            std::printf("unreadable %s\n", argv[i]);
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        const auto found = Engine::detectObjects(*thumb);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        std::map<std::string, float> best;
        for (const auto& d : found) {
            const std::string label(Engine::objectLabel(d.cocoClass));
            if (!label.empty()) best.emplace(label, d.score);  // most confident first
        }
        std::printf("%8.1f %s", ms, argv[i]);
        for (const auto& [label, score] : best) std::printf(" %s=%.2f", label.c_str(), double(score));
        std::printf("\n");
    }
    if (times.empty()) return 1;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    std::printf("median %.1f ms over %zu images\n", n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, n);
}
