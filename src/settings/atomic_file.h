#pragma once
// Whole-file reads and atomic replacement of small files.
#include <optional>
#include <string>
#include <string_view>

// The whole content of `path`, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// Writes all of `data` to `fd`, going on after interruptions. False on an error.
bool writeAll(int fd, std::string_view data);

// Writes `data` to a new temporary file beside `path` (same folder, the usual mode of a
// user's file), flushed to disk. Returns its path, or nothing (and no file) on failure, with
// errno telling why.
std::optional<std::string> writeTempBeside(const std::string& path, std::string_view data);

// Replaces `path` with `data` atomically: a temporary file beside it is written, flushed to
// disk and renamed over it, so readers see the old file or the new one, never a part. On any
// failure the old file stays as it was and false is returned.
bool replaceFileAtomically(const std::string& path, const std::string& data);
