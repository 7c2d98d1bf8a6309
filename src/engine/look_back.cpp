// lookBack() (sweep.h) apart from the sweep itself: `quillory status` counts the files waiting
// since then without linking the analysis the sweep runs.
#include <chrono>

#include "engine/sweep.h"

namespace Engine {

TimePoint lookBack(const SweepState& state) {
    constexpr auto window = std::chrono::hours(72);
    const auto last = state.lastRun ? Iso8601::parse(*state.lastRun) : std::nullopt;
    return last.value_or(Clock::now()) - window;
}

}  // namespace Engine
