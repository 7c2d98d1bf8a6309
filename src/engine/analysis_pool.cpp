#include "engine/analysis_pool.h"

#include <algorithm>

namespace Engine {

AnalysisPool::AnalysisPool(std::vector<std::string> paths, unsigned workers, Analyze analyze)
    : paths_(std::move(paths)), analyze_(std::move(analyze)), results_(paths_.size()) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, paths_.size()));
    threads_.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
}

AnalysisPool::~AnalysisPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (auto& t : threads_) t.join();
}

void AnalysisPool::work() {
    for (;;) {
        std::size_t i;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || next_ >= paths_.size()) return;
            i = next_++;
        }
        Info info = analyze_(paths_[i]);
        {
            std::lock_guard lock(mutex_);
            results_[i] = std::move(info);
        }
        ready_.notify_all();
    }
}

Info AnalysisPool::take(std::size_t i) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return results_[i].has_value(); });
    Info info = std::move(*results_[i]);
    results_[i].reset();
    return info;
}

}  // namespace Engine
