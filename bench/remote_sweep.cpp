// Times the planning step of a sweep with remote descriptions against a service on the
// loopback address that answers every request after a fixed delay: one request at a time
// against the default number in flight, alternating, and checks that both decide the same.
//
//   quillory_remote_sweep [FILES] [ROUNDS] [DELAY_MS]     (defaults 60, 3, 1000)
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/process.h"
#include "describe/remote_pool.h"
#include "engine/sweep.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The file name a request asks about: the end of its rules block.
std::string askedName(const std::string& body) {
    const json request = json::parse(body, nullptr, false);
    if (!request.is_object()) return "";
    const std::string rules = request["messages"][0]["content"][1]["text"];
    return rules.substr(rules.rfind(": ") + 2);
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const auto delay = std::chrono::milliseconds(argc > 3 ? std::max(0, std::atoi(argv[3])) : 1000);

    char pattern[] = "/tmp/quillory-remote-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path work = pattern;
    fs::create_directories(work / "home/Documents");
    fs::create_directories(work / "data");
    ::setenv("HOME", (work / "home").c_str(), 1);
    ::setenv("QUILLORY_DATA", (work / "data").c_str(), 1);
    for (int i = 1; i <= files; ++i)
        std::ofstream(work / "home/Documents" / ("Untitled " + std::to_string(i) + ".txt"))
            << "Minutes of planning meeting " << i << " about the garden project and its budget";

    // The service: every answer names the file it was asked about, after `delay`.
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    std::atomic<int> inFlight = 0, most = 0, requests = 0;
    server.Post("/v1/messages", [&](const httplib::Request& req, httplib::Response& res) {
        const int now = ++inFlight;
        for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
        }
        ++requests;
        std::this_thread::sleep_for(delay);
        const std::string name = askedName(req.body);
        res.set_content(
            json{{"content", {{{"type", "text"}, {"text", "Notes on " + name.substr(0, name.find('.'))}}}}}.dump(),
            "application/json");
        --inFlight;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::setenv("QUILLORY_API_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);

    // Analysis runs in worker processes of the quillory binary built beside this program.
    const std::string here = fs::read_symlink("/proc/self/exe").parent_path().string();
    Engine::setWorkerProgramForTesting(here + "/../quillory");
    Settings settings;
    settings.folders = {(work / "home/Documents").string()};
    // Files made just now look old enough two days on.
    Clock::setForTesting(Clock::now() + std::chrono::hours(48));
    const TimePoint since = Clock::now() - std::chrono::hours(72);
    const unsigned side = Engine::defaultRemoteInFlight;

    const auto timed = [&](unsigned inFlight, Engine::SweepPlan& plan) {
        most = 0;
        const auto start = std::chrono::steady_clock::now();
        plan = Engine::makePlan(settings, since, "sk-bench-key", {}, 0, inFlight);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (most > static_cast<int>(inFlight)) std::fprintf(stderr, "%d requests out at once\n", most.load());
        return s;
    };
    std::vector<double> one, many;
    int status = 0;
    Engine::SweepPlan first;
    for (int r = 0; r < rounds && status == 0; ++r) {
        Engine::SweepPlan a, b;
        // Alternate which goes first, so neither always meets a warm cache.
        double ta, tb;
        if (r % 2 == 0) {
            ta = timed(1, a);
            tb = timed(side, b);
        } else {
            tb = timed(side, b);
            ta = timed(1, a);
        }
        if (a.entries != b.entries || a.needs != b.needs || a.groups != b.groups) {
            std::fprintf(stderr, "the plans differ between one request at a time and %u\n", side);
            status = 1;
        }
        one.push_back(ta);
        many.push_back(tb);
        std::printf("round %d: one at a time %.2f s, %u in flight %.2f s\n", r + 1, ta, side, tb);
        std::fflush(stdout);
        if (r == 0) first = a;
    }
    std::size_t remote = 0;
    for (const auto& e : first.entries) remote += e.newName.find("Notes on Untitled") != std::string::npos;
    std::printf("%lld candidates, %zu named (%zu by the service), %zu need a name; %d requests in all\n",
                static_cast<long long>(first.candidates), first.entries.size(), remote, first.needs.size(),
                requests.load());
    const double m1 = median(one), mn = median(many);
    std::printf("median: one at a time %.2f s, %u in flight %.2f s, speed-up %.2fx\n", m1, side, mn, m1 / mn);
    server.stop();
    serving.join();
    fs::remove_all(work);
    return status;
}
