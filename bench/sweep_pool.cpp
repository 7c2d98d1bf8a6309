// Times the planning step of a sweep (scan, analysis, descriptions, numbering) over one
// folder, with the analysis on one worker thread and on a pool, alternating, and checks
// that both decide the same. Driven by sweep_pool.sh.
//
//   quillory_sweep_pool FOLDER ROUNDS WORKERS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/process.h"
#include "engine/sweep.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER ROUNDS WORKERS\n", argv[0]);
        return 2;
    }
    // Analysis runs in worker processes of the quillory binary built beside this program.
    const std::string here = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    Engine::setWorkerProgramForTesting(here + "/../quillory");
    Settings settings;
    settings.folders = {argv[1]};
    const int rounds = std::max(1, std::atoi(argv[2]));
    const unsigned workers = static_cast<unsigned>(std::max(1, std::atoi(argv[3])));
    // Files made just now look old enough two days on.
    Clock::setForTesting(Clock::now() + std::chrono::hours(48));
    const TimePoint since = Clock::now() - std::chrono::hours(72);

    const auto timed = [&](unsigned w, Engine::SweepPlan& plan) {
        const auto start = std::chrono::steady_clock::now();
        plan = Engine::makePlan(settings, since, "", {}, w);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> one, pool;
    Engine::SweepPlan first;
    for (int r = 0; r < rounds; ++r) {
        Engine::SweepPlan a, b;
        // Alternate which goes first, so neither always meets a warm cache.
        double ta, tb;
        if (r % 2 == 0) {
            ta = timed(1, a);
            tb = timed(workers, b);
        } else {
            tb = timed(workers, b);
            ta = timed(1, a);
        }
        if (a.entries != b.entries || a.needs != b.needs) {
            std::fprintf(stderr, "the plans differ between one worker and %u\n", workers);
            return 1;
        }
        one.push_back(ta);
        pool.push_back(tb);
        std::printf("round %d: one worker %.2f s, %u workers %.2f s\n", r + 1, ta, workers, tb);
        std::fflush(stdout);
        if (r == 0) first = a;
    }
    std::printf("%lld candidates, %zu named, %zu need a name\n", static_cast<long long>(first.candidates),
                first.entries.size(), first.needs.size());
    const double m1 = median(one), mp = median(pool);
    std::printf("median: one worker %.2f s, %u workers %.2f s, speed-up %.2fx\n", m1, workers, mp, m1 / mp);
    return 0;
}
