#pragma once
// Remote descriptions of several files at once: a few requests in flight, never more, each
// answer handed back through a future, so that a caller can ask ahead and take the answers in
// its own order.
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "describe/info.h"
#include "describe/remote.h"

namespace Engine {

// Requests in flight at most: enough to hide a service that takes seconds to answer, few
// enough to stay well inside its rate limits.
inline constexpr unsigned defaultRemoteInFlight = 4;

class RemoteRequests {
public:
    // At most `inFlight` requests at a time (at least one); threads start with the first asks.
    explicit RemoteRequests(unsigned inFlight = defaultRemoteInFlight);
    // Waits for the requests already sent (their RemoteOptions::stop ends them early) and
    // drops those not sent yet; the futures of dropped requests hold std::future_error.
    ~RemoteRequests();
    RemoteRequests(const RemoteRequests&) = delete;
    RemoteRequests& operator=(const RemoteRequests&) = delete;

    // describeAI(info, ctx, key, options), sent as soon as fewer than `inFlight` requests are
    // out, in the order asked.
    std::future<std::optional<std::string>> ask(Info info, std::string ctx, std::string key, RemoteOptions options);

private:
    void work();

    unsigned inFlight_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<std::optional<std::string>()>> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace Engine
