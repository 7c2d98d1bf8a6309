#pragma once
// Date stamps: a date formatted in the user's time zone with a fixed "en_US_POSIX" locale.
#include <string>
#include <string_view>

#include "base/clock.h"
#include "settings/enums.h"

// The stamp of `date` in `style`, in the current time zone.
std::string format(DateStyle style, TimePoint date);

// `date` formatted with the ICU date pattern `pattern`, "en_US_POSIX", current time zone.
std::string formatDate(TimePoint date, std::string_view pattern);

// Strictly parses `text` with the ICU date pattern `pattern` ("en_US_POSIX", current time
// zone, no lenient parsing) and returns the start of that day in the current time zone.
// The whole text must be consumed.
std::optional<TimePoint> parseDay(std::string_view text, std::string_view pattern);

// 5 November 2026, 12:00:00 local time, computed once.
TimePoint sampleDate();
