#pragma once
// The readers of content creation dates, and the modules they are built into. Exiv2 and
// poppler take longer to load than a whole `quillory status`, and libavformat with its codec
// libraries several times that, so the photo and PDF readers sit in a module of their own and
// the media reader in another (see platform/programs.h); contentCreationDate() loads each the
// first time a file's extension names one of its readers.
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

// Each module's one entry point, looked up by these names: the content creation date of the
// file at `path`, read by `reader`, as ticks of TimePoint's duration since the epoch. Returns 1
// with `*when` set, or 0 when the file has none or cannot be read, or `reader` is not one of
// the module's (photo and pdf in the dates module, media in the media module).
extern "C" int quillory_content_creation_date(const char* path, Engine::DateReader reader, std::int64_t* when);
inline constexpr const char* kContentDateEntry = "quillory_content_creation_date";
extern "C" int quillory_media_creation_date(const char* path, Engine::DateReader reader, std::int64_t* when);
inline constexpr const char* kMediaDateEntry = "quillory_media_creation_date";
