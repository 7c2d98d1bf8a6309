#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "base/fd.h"
#include "base/spawn_attributes.h"

namespace Engine {
namespace {

// The test seam of workerProgram(). Built on first use: test programs set it while their
// statics are being initialised.
struct ProgramOverride {
    std::mutex mutex;
    std::string path;
};

ProgramOverride& programOverride() {
    static ProgramOverride o;
    return o;
}

// The test seam of workerTimeScale().
std::atomic<unsigned>& timeScale() {
    static std::atomic<unsigned> scale{1};
    return scale;
}

using Steady = std::chrono::steady_clock;

int remainingMs(Steady::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1000));
}

}  // namespace

std::string workerProgram() {
    ProgramOverride& o = programOverride();
    const std::lock_guard lock(o.mutex);
    return o.path.empty() ? std::string("/proc/self/exe") : o.path;
}

void setWorkerProgramForTesting(std::string path) {
    ProgramOverride& o = programOverride();
    const std::lock_guard lock(o.mutex);
    o.path = std::move(path);
}

unsigned workerTimeScale() { return timeScale().load(); }

void setWorkerTimeScaleForTesting(unsigned scale) { timeScale().store(std::max(1u, scale)); }

std::optional<Captured> runCapture(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                   std::size_t cap) {
    if (argv.empty()) return std::nullopt;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    Fd output(pipeFds[0]);
    Fd childOutput(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const SpawnAttributes attr;
    const ChildEnvironment environment;  // without the API key: converters parse hostile files

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, attr.get(), args.data(), environment.get());
    posix_spawn_file_actions_destroy(&actions);
    (void)childOutput.close();
    if (spawned != 0) return std::nullopt;

    const auto deadline = Steady::now() + limit;
    Captured result;
    bool eof = false;
    char buffer[16384];
    while (!eof && result.out.size() < cap && Steady::now() < deadline) {
        const auto ready = waitReadable(output.get(), std::chrono::milliseconds(remainingMs(deadline)));
        if (!ready) break;
        if (!*ready) continue;
        const auto n = output.readSome({buffer, std::min(sizeof buffer, cap - result.out.size())});
        if (!n || *n == 0) {
            eof = true;
            break;
        }
        result.out.append(buffer, *n);
    }
    // Closed before the wait: a program still writing gets SIGPIPE rather than blocking.
    (void)output.close();

    // A program that closed its output normally exits right after; give it until the deadline.
    int status = 0;
    bool reaped = false;
    while (eof && !reaped && Steady::now() < deadline) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            reaped = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        reapChild(pid);
    }
    result.complete = eof && reaped;
    return result;
}

void reapChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace Engine
