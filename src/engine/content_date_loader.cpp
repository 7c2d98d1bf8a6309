// contentCreationDate() in the programs: the readers themselves are in the content-date
// module, loaded once, by the first file whose extension names one of them.
#include <dlfcn.h>

#include <cstdint>
#include <iostream>

#include "engine/content_date.h"
#include "engine/file_dates.h"
#include "engine/text.h"
#include "platform/programs.h"

namespace Engine {
namespace {

using Entry = int (*)(const char*, DateReader, std::int64_t*);

// The module's entry point, or null when the module cannot be loaded. That is said once on
// standard error: the files then carry their file system dates instead.
Entry loadModule() {
    const std::string path = Programs::datesModule();
    void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle ? ::dlsym(handle, kContentDateEntry) : nullptr;
    if (!entry) {
        const char* why = path.empty() ? nullptr : ::dlerror();
        std::cerr << "quillory: content creation dates cannot be read: "
                  << (why ? why : std::string(Programs::datesModuleName) + " not found") << std::endl;
        return nullptr;
    }
    return reinterpret_cast<Entry>(entry);
}

}  // namespace

std::optional<TimePoint> contentCreationDate(const std::string& path) {
    const DateReader reader = dateReaderFor(lower(ext(path)));
    if (reader.kind == DateReader::none) return std::nullopt;
    static const Entry entry = loadModule();
    std::int64_t ticks = 0;
    if (!entry || entry(path.c_str(), reader, &ticks) == 0) return std::nullopt;
    return TimePoint(TimePoint::duration(ticks));
}

}  // namespace Engine
