#pragma once
// Remote descriptions of several files at once: a few requests in flight, never more, each
// answer handed back through a future, so that a caller can ask ahead and take the answers in
// its own order. A service that stops answering is given up for the rest of the run.
#include <atomic>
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

// Requests in a row that the service did not answer (time-outs, connections not made or
// broken) after which a run stops asking it. Each one costs a whole time-out (a minute), so
// waiting for many is waiting for nothing; one or two may be a passing hiccup (a dropped
// connection, a network hand-over), while three in a row, with requests in flight side by
// side, means the service or the way to it is down. Any answer from the service, an error
// status about one file too, starts the count again.
inline constexpr unsigned remoteGiveUpAfter = 3;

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
    // out, in the order asked. Once remoteGiveUpAfter requests in a row went unanswered, the
    // service is given up: that is logged once (base/log.h), the requests still out are
    // stopped, and those not sent yet, and every later one, are answered with nothing at once.
    std::future<std::optional<std::string>> ask(Info info, std::string ctx, std::string key, RemoteOptions options);

    // Whether the service was given up.
    bool givenUp() const { return givenUp_.load(); }

private:
    void work();
    // Counts one request's outcome towards giving up.
    void heard(Heard heard);

    unsigned inFlight_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<std::optional<std::string>()>> queue_;
    bool closing_ = false;
    unsigned unansweredInARow_ = 0;  // guarded by mutex_
    std::atomic<bool> givenUp_{false};
    std::vector<std::thread> threads_;
};

}  // namespace Engine
