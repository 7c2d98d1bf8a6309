#include "base/clock.h"

#include <atomic>

namespace {
// Nanoseconds since the epoch of the fixed time, or INT64_MIN when the real clock is used.
std::atomic<std::int64_t> fixedNanos{INT64_MIN};
}  // namespace

namespace Clock {

TimePoint now() {
    const auto fixed = fixedNanos.load(std::memory_order_relaxed);
    if (fixed != INT64_MIN)
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(fixed)));
    return std::chrono::system_clock::now();
}

void setForTesting(std::optional<TimePoint> fixed) {
    fixedNanos.store(
        fixed ? std::chrono::duration_cast<std::chrono::nanoseconds>(fixed->time_since_epoch()).count() : INT64_MIN,
        std::memory_order_relaxed);
}

}  // namespace Clock
