#pragma once
// The date a file's new name carries, and the content creation date recorded inside photos,
// PDF documents and media files.
#include <optional>
#include <string>

#include "base/clock.h"
#include "settings/enums.h"

namespace Engine {

// With `saved`, `modified`. With `original`, the first of: the day written in a screenshot
// name, the day in a camera name, the content creation date (when its year is after 1990),
// else the earlier of `created` and `modified`. Days in names are read strictly, in the
// current time zone, as the start of that day. Never fails.
TimePoint dateFor(const std::string& path, const std::string& name, TimePoint created, TimePoint modified,
                  DateSource source);

// The creation date recorded inside the file, chosen by its extension: Exif
// DateTimeOriginal of a photo (with OffsetTimeOriginal when present, else local time), the
// CreationDate of a PDF, the creation_time of a video or audio container. Empty for other
// files, or when the file has none or cannot be read. Nothing is reported.
std::optional<TimePoint> contentCreationDate(const std::string& path);

}  // namespace Engine
