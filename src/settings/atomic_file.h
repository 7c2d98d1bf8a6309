#pragma once
// Whole-file reads and atomic replacement of small files.
#include <optional>
#include <string>

// The whole content of `path`, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces `path` with `data` atomically: a temporary file beside it is written, flushed to
// disk and renamed over it, so readers see the old file or the new one, never a part. On any
// failure the old file stays as it was and false is returned.
bool replaceFileAtomically(const std::string& path, const std::string& data);
