#pragma once
// The readers of content creation dates, and the module they are built into. Exiv2, poppler
// and libavformat together take longer to load than a whole `quillory status`, so they sit
// in a module of their own (see platform/programs.h) that contentCreationDate() loads the
// first time a file's extension names one of them.
#include <cstdint>
#include <string_view>

namespace Engine {

// Which reader can tell a file's content creation date, by its lower-cased extension.
struct DateReader {
    enum Kind { none, photo, pdf, media } kind = none;
    const char* container = nullptr;  // for media: libavformat's name of the container reader
};
DateReader dateReaderFor(std::string_view lowerExt);

}  // namespace Engine

// The module's one entry point, looked up by this name: the content creation date of the file
// at `path`, read by `reader`, as ticks of TimePoint's duration since the epoch. Returns 1 with
// `*when` set, or 0 when the file has none or cannot be read.
extern "C" int quillory_content_creation_date(const char* path, Engine::DateReader reader, std::int64_t* when);
inline constexpr const char* kContentDateEntry = "quillory_content_creation_date";
