// contentCreationDate() in the programs: the readers themselves are in the content-date
// modules, each loaded once, by the first file whose extension names one of its readers. A
// largely unwritten file is never handed to them.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "base/fd.h"
#include "base/text.h"
#include "engine/content_date.h"
#include "engine/file_dates.h"
#include "platform/programs.h"

namespace Engine {
namespace {

using Entry = int (*)(const char*, DateReader, std::int64_t*);

// The entry points, each module loaded on the first call.
Entry datesEntry() {
    static const auto entry =
        reinterpret_cast<Entry>(Programs::moduleEntry(Programs::datesModuleName, kContentDateEntry));
    return entry;
}

Entry mediaEntry() {
    static const auto entry =
        reinterpret_cast<Entry>(Programs::moduleEntry(Programs::mediaDatesModuleName, kMediaDateEntry));
    return entry;
}

}  // namespace

std::optional<TimePoint> contentCreationDate(const std::string& path) {
    const DateReader reader = dateReaderFor(lower(ext(path)));
    if (reader.kind == DateReader::none) return std::nullopt;
    {
        // O_NONBLOCK: a FIFO put at the path is not waited on.
        const auto fd = Fd::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        if (largelyUnwritten(fd->get(), static_cast<std::uint64_t>(st.st_size))) return std::nullopt;
    }
    const Entry entry = reader.kind == DateReader::media ? mediaEntry() : datesEntry();
    std::int64_t ticks = 0;
    if (!entry || entry(path.c_str(), reader, &ticks) == 0) return std::nullopt;
    return TimePoint(TimePoint::duration(ticks));
}

}  // namespace Engine
