// contentCreationDate() in the programs: the readers themselves are in the content-date
// module, loaded once, by the first file whose extension names one of them.
#include <cstdint>

#include "base/text.h"
#include "engine/content_date.h"
#include "engine/file_dates.h"
#include "platform/programs.h"

namespace Engine {
namespace {

using Entry = int (*)(const char*, DateReader, std::int64_t*);

}  // namespace

std::optional<TimePoint> contentCreationDate(const std::string& path) {
    const DateReader reader = dateReaderFor(lower(ext(path)));
    if (reader.kind == DateReader::none) return std::nullopt;
    static const auto entry =
        reinterpret_cast<Entry>(Programs::moduleEntry(Programs::datesModuleName, kContentDateEntry));
    std::int64_t ticks = 0;
    if (!entry || entry(path.c_str(), reader, &ticks) == 0) return std::nullopt;
    return TimePoint(TimePoint::duration(ticks));
}

}  // namespace Engine
