#include "describe/remote_pool.h"

#include <algorithm>

#include "base/log.h"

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
        [this, info = std::move(info), ctx = std::move(ctx), key = std::move(key), options = std::move(options)] {
            if (givenUp()) return std::optional<std::string>();
            // A request still out when the service is given up ends as one stopped by the caller.
            RemoteOptions own = options;
            own.stop = [this, &options] { return givenUp() || (options.stop && options.stop()); };
            RemoteAnswer answer = askAI(info, ctx, key, own);
            heard(answer.heard);
            return std::move(answer.description);
        });
    std::future<std::optional<std::string>> answer = task.get_future();
    if (givenUp()) {
        task();  // answers nothing, sends nothing
        return answer;
    }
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

void RemoteRequests::heard(Heard heard) {
    if (heard == Heard::undecided) return;
    {
        std::lock_guard lock(mutex_);
        if (heard == Heard::answered) {
            unansweredInARow_ = 0;
            return;
        }
        if (++unansweredInARow_ < remoteGiveUpAfter || givenUp_.exchange(true)) return;
    }
    Log::warning("The description service did not answer " + std::to_string(remoteGiveUpAfter) +
                 " times in a row; the remaining files are described on this computer.");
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
