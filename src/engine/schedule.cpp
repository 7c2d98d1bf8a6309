#include "engine/schedule.h"

#include <unicode/calendar.h>

#include <memory>

namespace Engine {
namespace {

UDate toUDate(TimePoint t) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

TimePoint fromUDate(UDate d) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(static_cast<std::int64_t>(d))));
}

// The due time on the calendar day `daysFromNow` days from `now`, when that day's weekday is
// chosen. A wall-clock time skipped by a daylight-saving change gives the next existing
// time; one that occurs twice gives the first.
std::optional<TimePoint> dueOn(const Schedule& s, TimePoint now, int daysFromNow) {
    if (s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) return std::nullopt;
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cal->setTime(toUDate(now), status);
    cal->add(UCAL_DATE, daysFromNow, status);
    const int weekday = cal->get(UCAL_DAY_OF_WEEK, status);  // 1 Sunday ... 7 Saturday
    if (U_FAILURE(status) || !s.days.contains(weekday)) return std::nullopt;
    cal->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(s.hour));
    cal->set(UCAL_MINUTE, static_cast<int32_t>(s.minute));
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const UDate due = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(due);
}

}  // namespace

std::optional<TimePoint> lastScheduled(const Schedule& schedule, TimePoint now) {
    if (schedule.days.empty()) return std::nullopt;
    for (int n = 0; n <= 7; ++n)
        if (auto due = dueOn(schedule, now, -n); due && *due <= now) return due;
    return std::nullopt;
}

std::optional<TimePoint> nextScheduled(const Schedule& schedule, TimePoint now) {
    if (schedule.days.empty()) return std::nullopt;
    for (int n = 0; n <= 7; ++n)
        if (auto due = dueOn(schedule, now, n); due && *due > now) return due;
    return std::nullopt;
}

}  // namespace Engine
