#pragma once
// Analyses a list of files on a few worker threads, ahead of a consumer that takes the
// results one by one in list order. The consumer sees exactly what one-at-a-time analysis
// would give; only the waiting is shorter.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "describe/info.h"

namespace Engine {

class AnalysisPool {
public:
    using Analyze = std::function<Info(const std::string& path)>;

    // Starts `workers` threads (0: one per core, at least one) over `paths`.
    AnalysisPool(std::vector<std::string> paths, unsigned workers, Analyze analyze);
    ~AnalysisPool();
    AnalysisPool(const AnalysisPool&) = delete;
    AnalysisPool& operator=(const AnalysisPool&) = delete;

    // The analysis of paths[i], waiting for it when it is not ready yet. Each i once.
    Info take(std::size_t i);

    std::size_t size() const { return paths_.size(); }

private:
    void work();

    std::vector<std::string> paths_;
    Analyze analyze_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<Info>> results_;
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace Engine
