#pragma once
// Analyses a list of files ahead of a consumer that takes the results one by one in list
// order. Each file is analysed in a worker process of our own binary (see analysis_worker.h),
// one file at a time per worker, a few workers side by side. A worker that crashes, hangs
// past the time limit or runs out of memory gives the empty record {path}, marked unfinished,
// for the file it was on, and a new worker takes over from the next file. Otherwise the consumer sees
// exactly what one-at-a-time analysis in this process would give. The workers run
// Engine::workerProgram() (base/process.h).
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "describe/info.h"

namespace Engine {

class AnalysisPool {
    static std::chrono::milliseconds defaultPerFile();

public:
    struct Limits {
        // From request to reply: a minute, times workerTimeScale() (base/process.h).
        std::chrono::milliseconds perFile = defaultPerFile();
    };

    // Starts `workers` workers (0: one per core, at least one) over `paths`. `ids`, when not
    // empty, holds for each path the file found there: a path that no longer names that very
    // file (swapped for a link or another file) gives the empty record (see analyze()).
    AnalysisPool(std::vector<std::string> paths, std::vector<FileId> ids, unsigned workers, Limits limits);
    AnalysisPool(std::vector<std::string> paths, std::vector<FileId> ids, unsigned workers)
        : AnalysisPool(std::move(paths), std::move(ids), workers, Limits{}) {}
    AnalysisPool(std::vector<std::string> paths, unsigned workers, Limits limits)
        : AnalysisPool(std::move(paths), {}, workers, limits) {}
    AnalysisPool(std::vector<std::string> paths, unsigned workers)
        : AnalysisPool(std::move(paths), {}, workers, Limits{}) {}
    ~AnalysisPool();
    AnalysisPool(const AnalysisPool&) = delete;
    AnalysisPool& operator=(const AnalysisPool&) = delete;

    // The analysis of paths[i], waiting for it when it is not ready yet. Each i once. When the
    // system starts none of the pool's threads, the file is analysed here, in this process.
    Info take(std::size_t i);

    std::size_t size() const { return paths_.size(); }

    // The process ids of the workers running now.
    std::vector<pid_t> workerIds() const;

private:
    struct Worker {
        pid_t pid = -1;
        Fd fd;
    };
    void work(std::size_t slot);
    Info analyseIn(std::size_t slot, Worker& worker, std::size_t i);
    bool start(std::size_t slot, Worker& worker);
    void end(std::size_t slot, Worker& worker);

    std::vector<std::string> paths_;
    std::vector<FileId> ids_;
    Limits limits_;
    std::string program_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<Info>> results_;
    std::vector<pid_t> pids_;  // by thread; -1 when it has no worker
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace Engine
