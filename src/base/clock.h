#pragma once
// The one clock of the system. Everything that asks "what time is it now" goes through
// Clock::now(), so a test can move time without touching the machine's clock.
#include <chrono>
#include <optional>

using TimePoint = std::chrono::system_clock::time_point;

namespace Clock {

TimePoint now();

// Test seam: while set, now() returns exactly `fixed`. std::nullopt restores the real clock.
void setForTesting(std::optional<TimePoint> fixed);

}  // namespace Clock
