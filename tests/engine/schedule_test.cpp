/*
 * Table-driven test of how a weekly schedule's due times are worked out when local clocks change.
 * Each row pairs a set of weekdays and a local time of day with a current instant, and gives the
 * due times expected on either side of it. Inputs and expectations are UTC instants, so an hour's
 * shift in the local offset shows up as a different value.
 */
#include "engine/schedule.h"

#include <gtest/gtest.h>

#include "support/support.h"

using namespace TestSupport;

namespace {

// New York: EST is UTC-5, EDT UTC-4. In 2026 the clocks go forward on Sunday 8 March at
// 02:00 (02:00-02:59 does not exist) and back on Sunday 1 November at 02:00 (01:00-01:59
// happens twice).
struct Case {
    const char* what;
    // Weekdays count from 1 for Sunday, so {3} is Tuesday; a set with no number from 1 to 7
    // expects no due time.
    std::set<std::int64_t> days;
    // Local wall-clock time, unlike the instants below: 09:00 is 14:00 UTC on 6 March (EST) but
    // 13:00 UTC on 10 March (EDT).
    int hour, minute;
    TimePoint now;
    // Empty means that no due time exists, as for hour 24 or minute 60.
    std::optional<TimePoint> last, next;
};

// The rows using these days expect Tuesday and Friday, so changing the default days breaks them.
const Schedule defaults;

}  // namespace

TEST(Schedule, DueTimesAcrossDaylightSavingChanges) {
    // Must be in place before the loop runs, since the expected instants hold only for New York's
    // rules.
    ScopedTimeZone zone("America/New_York");
    const std::optional<TimePoint> none;
    const Case cases[] = {
        {"Wednesday 08:00, Tuesday and Friday", defaults.days, 9, 0, utcTime(2026, 3, 11, 12, 0),
         utcTime(2026, 3, 10, 13, 0), utcTime(2026, 3, 13, 13, 0)},
        {"Saturday before the spring change: last in EST, next in EDT", defaults.days, 9, 0, utcTime(2026, 3, 7, 15, 0),
         utcTime(2026, 3, 6, 14, 0), utcTime(2026, 3, 10, 13, 0)},
        {"Tuesday 09:00:00 exactly counts as last, not next", defaults.days, 9, 0, utcTime(2026, 3, 10, 13, 0),
         utcTime(2026, 3, 10, 13, 0), utcTime(2026, 3, 13, 13, 0)},
        {"Tuesday 08:59, only Tuesday: a week back across the autumn change",
         {3},
         9,
         0,
         utcTime(2026, 11, 3, 13, 59),
         utcTime(2026, 10, 27, 13, 0),
         utcTime(2026, 11, 3, 14, 0)},
        {"Tuesday 09:01, only Tuesday: next a week ahead",
         {3},
         9,
         0,
         utcTime(2026, 3, 10, 13, 1),
         utcTime(2026, 3, 10, 13, 0),
         utcTime(2026, 3, 17, 13, 0)},
        {"02:30 on the spring-forward Sunday is 03:00 EDT",
         {1},
         2,
         30,
         utcTime(2026, 3, 8, 16, 0),
         utcTime(2026, 3, 8, 7, 0),
         utcTime(2026, 3, 15, 6, 30)},
        {"the day before the gap",
         {1},
         2,
         30,
         utcTime(2026, 3, 7, 17, 0),
         utcTime(2026, 3, 1, 7, 30),
         utcTime(2026, 3, 8, 7, 0)},
        {"01:30 on the fall-back Sunday is the first, EDT one",
         {1},
         1,
         30,
         utcTime(2026, 11, 1, 17, 0),
         utcTime(2026, 11, 1, 5, 30),
         utcTime(2026, 11, 8, 6, 30)},
        {"the day before the repeated hour",
         {1},
         1,
         30,
         utcTime(2026, 10, 31, 16, 0),
         utcTime(2026, 10, 25, 5, 30),
         utcTime(2026, 11, 1, 5, 30)},
        {"inside the repeated hour, after its first 01:30",
         {1},
         1,
         30,
         utcTime(2026, 11, 1, 6, 15),
         utcTime(2026, 11, 1, 5, 30),
         utcTime(2026, 11, 8, 6, 30)},
        {"no weekday chosen", {}, 9, 0, utcTime(2026, 3, 11, 12, 0), none, none},
        {"weekday numbers outside 1 to 7", {0, 8}, 9, 0, utcTime(2026, 3, 11, 12, 0), none, none},
        {"an impossible hour", {1, 2, 3, 4, 5, 6, 7}, 24, 0, utcTime(2026, 3, 11, 12, 0), none, none},
        {"an impossible minute", {1, 2, 3, 4, 5, 6, 7}, 9, 60, utcTime(2026, 3, 11, 12, 0), none, none},
    };
    for (const auto& c : cases) {
        const Schedule s{c.days, c.hour, c.minute};
        // The bound is inclusive: at exactly 13:00 UTC on 10 March, that same instant is the last
        // due time.
        EXPECT_EQ(Engine::lastScheduled(s, c.now), c.last) << c.what;
        // Strictly later than now, and a repeated hour counts once: at 06:15 UTC on 1 November the
        // answer is 8 November, not the second 01:30 at 06:30 UTC.
        EXPECT_EQ(Engine::nextScheduled(s, c.now), c.next) << c.what;
    }
}
