#include "describe/analysis_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "base/process.h"
#include "base/spawn_attributes.h"
#include "describe/analysis_worker.h"
#include "describe/analyze.h"
#include "describe/models/model_store.h"

namespace Engine {
namespace {

constexpr std::size_t kReplyCap = 1 << 20;

// The record of a file the analysis gave up on.
Info unfinishedRecord(const std::string& path) {
    Info info;
    info.path = path;
    info.finished = false;
    return info;
}

}  // namespace

std::chrono::milliseconds AnalysisPool::defaultPerFile() { return std::chrono::minutes(1) * workerTimeScale(); }

AnalysisPool::AnalysisPool(std::vector<std::string> paths, std::vector<FileId> ids, unsigned workers, Limits limits)
    : paths_(std::move(paths)),
      ids_(std::move(ids)),
      limits_(limits),
      program_(workerProgram()),
      results_(paths_.size()) {
    ids_.resize(paths_.size());
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, paths_.size()));
    pids_.assign(workers, -1);
    threads_.reserve(workers);
    // Threads the system refuses (a process limit reached) leave fewer workers; with none,
    // take() analyses each file in this process.
    try {
        for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

AnalysisPool::~AnalysisPool() {
    {
        // Files still being analysed are not waited for.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (pid_t pid : pids_)
            if (pid > 0) ::kill(pid, SIGKILL);
    }
    for (auto& t : threads_) t.join();
}

std::vector<pid_t> AnalysisPool::workerIds() const {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> ids;
    for (pid_t pid : pids_)
        if (pid > 0) ids.push_back(pid);
    return ids;
}

bool AnalysisPool::start(std::size_t slot, Worker& worker) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    Fd ours(fds[0]);
    Fd theirs(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kWorkerFd);
    const SpawnAttributes attr(true);
    // Without the API key: workers parse hostile files. They look for the downloaded models
    // where this process does: the setting's folder goes to them as QUILLORY_MODELS, unless
    // that is set already (and then passed as it is).
    std::vector<std::pair<std::string, std::string>> defaults;
    if (std::string models = modelsFolder(); !models.empty())
        defaults.emplace_back("QUILLORY_MODELS", std::move(models));
    const ChildEnvironment environment(defaults);

    std::string arg0 = program_;
    std::string arg1(kWorkerArgument);
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    int spawned;
    {
        // Recorded under the lock, so that the destructor never signals a reaped id.
        std::lock_guard lock(mutex_);
        spawned = stopping_ ? ECANCELED
                            : ::posix_spawn(&pid, program_.c_str(), &actions, attr.get(), argv, environment.get());
        if (spawned == 0) pids_[slot] = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    (void)theirs.close();
    if (spawned != 0) return false;
    worker = Worker{pid, std::move(ours)};
    return true;
}

void AnalysisPool::end(std::size_t slot, Worker& worker) {
    if (worker.pid <= 0) return;
    (void)worker.fd.close();
    {
        std::lock_guard lock(mutex_);
        ::kill(worker.pid, SIGKILL);  // an idle worker has nothing to lose; a busy one is given up
        pids_[slot] = -1;
    }
    reapChild(worker.pid);
    worker = Worker{};
}

Info AnalysisPool::analyseIn(std::size_t slot, Worker& worker, std::size_t i) {
    const std::string& path = paths_[i];
    // A worker that died between files, or could not take the request, is replaced once: the
    // file it never saw is not to blame.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (worker.pid > 0) {
            std::lock_guard lock(mutex_);
            if (::waitpid(worker.pid, nullptr, WNOHANG) == worker.pid) {
                pids_[slot] = -1;
                worker = Worker{};
            }
        }
        if (worker.pid <= 0 && !start(slot, worker)) break;
        if (!writeFrame(worker.fd.get(), encodeRequest(path, ids_[i]))) {
            end(slot, worker);
            continue;
        }
        const auto reply = readFrame(worker.fd.get(), kReplyCap, std::chrono::steady_clock::now() + limits_.perFile);
        std::optional<Info> info = reply ? decodeInfo(*reply, path) : std::nullopt;
        if (!info) {
            end(slot, worker);  // crashed, hung, over a limit or talking nonsense
            return unfinishedRecord(path);
        }
        return std::move(*info);
    }
    // No working worker can be started (no such program, no processes left): analyse here.
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return unfinishedRecord(path);
    }
    return analyze(path, ids_[i]);
}

void AnalysisPool::work(std::size_t slot) {
    Worker worker;
    for (;;) {
        std::size_t i;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || next_ >= paths_.size()) break;
            i = next_++;
        }
        std::optional<Info> info;
        try {
            info = analyseIn(slot, worker, i);
        } catch (const std::exception&) {
            // Out of memory, or of threads in a library: the file is given up, as when its
            // worker fails, and so is that worker.
            end(slot, worker);
            try {
                info = unfinishedRecord(paths_[i]);
            } catch (const std::exception&) {
                info.emplace().finished = false;
            }
        }
        {
            std::lock_guard lock(mutex_);
            results_[i] = std::move(*info);
        }
        ready_.notify_all();
    }
    end(slot, worker);
}

Info AnalysisPool::take(std::size_t i) {
    if (threads_.empty()) return analyze(paths_[i], ids_[i]);
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return results_[i].has_value(); });
    Info info = std::move(*results_[i]);
    results_[i].reset();
    return info;
}

}  // namespace Engine
