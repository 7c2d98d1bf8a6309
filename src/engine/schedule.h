#pragma once
// Due times of the sweep schedule: `hour`:`minute`:00 local time on the chosen weekdays.
#include <optional>

#include "base/clock.h"
#include "settings/settings.h"

namespace Engine {

// The latest due time not after `now` (equal counts), looking at today and the seven days
// before it. Nothing when no weekday is chosen or none yields a time.
std::optional<TimePoint> lastScheduled(const Schedule& schedule, TimePoint now);

// The earliest due time strictly after `now`, looking at today and the seven days after it.
std::optional<TimePoint> nextScheduled(const Schedule& schedule, TimePoint now);

}  // namespace Engine
