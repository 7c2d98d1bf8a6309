#include "engine/file_dates.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "settings/date_style.h"

namespace Engine {
namespace {

// The first day in a screenshot or screen recording name ("Screenshot 2024-05-01 at ...").
std::optional<TimePoint> screenshotDay(const std::string& name) {
    // The words the pattern begins with, looked for first: most names have neither.
    if (name.find("Screen") == std::string::npos && name.find("screencapture") == std::string::npos)
        return std::nullopt;
    const auto found = all(name, R"((?:Screen ?[Ss]hot|Screen Recording|screencapture)[^0-9]*\d{4}-\d\d-\d\d)");
    if (found.empty()) return std::nullopt;
    const auto days = all(found.front(), R"(\d{4}-\d\d-\d\d)");
    if (days.empty()) return std::nullopt;
    return parseDay(days.front(), "yyyy-MM-dd");
}

// The first day in a camera name ("IMG_20231224_181500.jpg").
std::optional<TimePoint> cameraDay(const std::string& name) {
    if (name.find("20") == std::string::npos) return std::nullopt;  // the year's first digits
    const auto found = all(name, R"((?:IMG|VID|PXL|DSC)?[_-]?20\d\d[01]\d[0-3]\d[_-]?\d{4,6})");
    if (found.empty()) return std::nullopt;
    const auto days = all(found.front(), R"(20\d{6})");
    if (days.empty()) return std::nullopt;
    return parseDay(days.front(), "yyyyMMdd");
}

// The year of `t` in the current calendar and time zone.
std::optional<int> localYear(TimePoint t) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) return std::nullopt;
    cal->setTime(
        static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count()),
        status);
    const int year = cal->get(UCAL_EXTENDED_YEAR, status);
    if (U_FAILURE(status)) return std::nullopt;
    return year;
}

}  // namespace

TimePoint dateFor(const std::string& path, const std::string& name, TimePoint created, TimePoint modified,
                  DateSource source) {
    if (source == DateSource::saved) return modified;
    if (auto d = screenshotDay(name)) return *d;
    if (auto d = cameraDay(name)) return *d;
    if (auto d = contentCreationDate(path)) {
        const auto year = localYear(*d);
        if (year && *year > 1990) return *d;
    }
    return std::min(created, modified);
}

}  // namespace Engine
