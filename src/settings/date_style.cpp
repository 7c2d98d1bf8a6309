#include "settings/date_style.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

UDate toUDate(TimePoint t) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

TimePoint fromUDate(UDate d) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(d)))));
}

icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// The formatter of `pattern` ("en_US_POSIX"), strict or lenient in parsing, made once per
// thread (making one loads locale data) and set to the current default time zone, which may
// have changed since the last call, for each use. The patterns are the program's own few.
icu::SimpleDateFormat* formatter(std::string_view pattern, bool strict) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> made;
    std::string key;
    key.reserve(pattern.size() + 1);
    key += strict ? 's' : 'l';
    key += pattern;
    auto it = made.find(key);
    if (it == made.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) return nullptr;
        if (strict) f->setLenient(false);
        it = made.emplace(std::move(key), std::move(f)).first;
    }
    it->second->adoptTimeZone(icu::TimeZone::createDefault());
    return it->second.get();
}

}  // namespace

std::string formatDate(TimePoint date, std::string_view pattern) {
    icu::SimpleDateFormat* f = formatter(pattern, false);
    if (!f) return {};
    icu::UnicodeString out;
    f->format(toUDate(date), out);
    std::string s;
    out.toUTF8String(s);
    return s;
}

std::string format(DateStyle style, TimePoint date) { return formatDate(date, rawValue(style)); }

std::optional<TimePoint> parseDay(std::string_view text, std::string_view pattern) {
    icu::SimpleDateFormat* f = formatter(pattern, true);
    if (!f) return std::nullopt;
    const icu::UnicodeString u = toUnicode(text);
    icu::ParsePosition pos(0);
    const UDate parsed = f->parse(u, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
    // Start of that day in the current time zone.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icu::Locale("en_US_POSIX"), status));
    if (U_FAILURE(status)) return std::nullopt;
    cal->setTime(parsed, status);
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const UDate start = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(start);
}

TimePoint sampleDate() {
    static const TimePoint value = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
        if (U_FAILURE(status)) return TimePoint{};
        cal->clear();
        cal->set(2026, UCAL_NOVEMBER, 5, 12, 0, 0);
        const UDate d = cal->getTime(status);
        return U_FAILURE(status) ? TimePoint{} : fromUDate(d);
    }();
    return value;
}
