#include "settings/host_zone.h"

#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

// Seconds east of UTC at the moment `t`, as the C library reads TZ.
long offsetAt(std::time_t t) {
    std::tm tm{};
    return ::localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
}

// A zone whose offsets are the C library's. The whole offset is reported as raw offset with
// no DST part: dates and days need only the sum.
class LibcZone : public icu::TimeZone {
public:
    explicit LibcZone(const icu::UnicodeString& id) : icu::TimeZone(id) {}

    void getOffset(UDate date, UBool local, int32_t& rawOffset, int32_t& dstOffset, UErrorCode& status) const override {
        if (U_FAILURE(status)) return;
        const auto seconds = static_cast<std::time_t>(std::floor(date / 1000.0));
        long offset = offsetAt(seconds);
        if (local) {
            // `date` is a wall time: find the moment that shows it, the earlier one across a
            // change of offset.
            const long second = offsetAt(seconds - offset);
            if (second != offset) offset = std::max(offset, second);
        }
        rawOffset = static_cast<int32_t>(offset * 1000);
        dstOffset = 0;
    }

    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t /*dayOfWeek*/, int32_t millis,
                      UErrorCode& status) const override {
        using namespace std::chrono;
        if (era == 0) year = 1 - year;  // BC
        const sys_days d = std::chrono::year(year) / (month + 1) / day;
        const UDate wall = static_cast<double>(duration_cast<milliseconds>(d.time_since_epoch()).count()) + millis;
        int32_t raw = 0, dst = 0;
        getOffset(wall, true, raw, dst, status);
        return raw + dst;
    }

    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek, int32_t millis,
                      int32_t /*monthLength*/, UErrorCode& status) const override {
        return getOffset(era, year, month, day, dayOfWeek, millis, status);
    }

    void setRawOffset(int32_t) override {}
    int32_t getRawOffset() const override { return static_cast<int32_t>(offsetAt(std::time(nullptr)) * 1000); }
    UBool useDaylightTime() const override { return false; }
    UBool inDaylightTime(UDate, UErrorCode&) const override { return false; }
    UBool hasSameRules(const icu::TimeZone& other) const override {
        return other.getDynamicClassID() == getStaticClassID();
    }
    icu::TimeZone* clone() const override { return new LibcZone(*this); }

    static UClassID U_EXPORT2 getStaticClassID() {
        static char id = 0;
        return &id;
    }
    UClassID getDynamicClassID() const override { return getStaticClassID(); }
};

}  // namespace

namespace HostZone {

void adopt() {
    const char* tz = std::getenv("TZ");
    if (!tz || !*tz) return;
    std::string name = tz;
    if (name.front() == ':') name.erase(0, 1);
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(name);
    std::unique_ptr<icu::TimeZone> named(icu::TimeZone::createTimeZone(id));
    if (named && *named != icu::TimeZone::getUnknown()) {
        icu::TimeZone::adoptDefault(named.release());
        return;
    }
    ::tzset();
    icu::TimeZone::adoptDefault(new LibcZone(id));
}

}  // namespace HostZone
