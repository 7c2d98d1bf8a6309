#include "describe/remote_pool.h"

#include <algorithm>

namespace Engine {

RemoteRequests::RemoteRequests(unsigned inFlight) : inFlight_(std::max(1u, inFlight)) {}

RemoteRequests::~RemoteRequests() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

std::future<std::optional<std::string>> RemoteRequests::ask(Info info, std::string ctx, std::string key,
                                                            RemoteOptions options) {
    std::packaged_task<std::optional<std::string>()> task(
        [info = std::move(info), ctx = std::move(ctx), key = std::move(key), options = std::move(options)] {
            return describeAI(info, ctx, key, options);
        });
    std::future<std::optional<std::string>> answer = task.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // One thread per request in flight, up to the limit; each takes the next request
        // as soon as its own is answered.
        if (threads_.size() < inFlight_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
    return answer;
}

void RemoteRequests::work() {
    while (true) {
        std::packaged_task<std::optional<std::string>()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace Engine
