#pragma once
// Bounded reads and atomic replacement of small files.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/fd.h"
#include "base/result.h"

// The largest small file: settings, state and the like are a few kilobytes at most.
inline constexpr std::size_t smallFileLimit = 1 << 20;

// The whole content of `path` when it is a regular file (also through a symbolic link) of at
// most `limit` bytes; nothing when it cannot be read, is larger, or is anything else (a FIFO
// or a device is never waited on or read from). Never reads more than `limit` + 1 bytes.
// The error tells why there is nothing: the open's or read's own, EFBIG for a larger file,
// EINVAL for one that is not a regular file.
Result<std::string> readSmallFile(const std::string& path, std::size_t limit = smallFileLimit);

// The file-mode creation mask the process started with, read once before main() runs and
// any thread starts; nothing changes the mask afterwards.
mode_t startUmask();

// Writes `data` to a new temporary file beside `path` (same folder, readable and writable by
// the user alone: 0600), flushed to disk. Returns its path, or the error (and no file).
Result<std::string> writeTempBeside(const std::string& path, std::string_view data);

// Replaces `path` with `data` atomically: a temporary file beside it is written, flushed to
// disk and renamed over it, so readers see the old file or the new one, never a part; then the
// folder is flushed too, so that the new file is the one a power cut leaves. The new file is
// the user's alone (0600). On any failure before the rename the old file stays as it was and
// the error is returned; a folder that cannot be flushed after it is logged (base/log.h).
Result<void> replaceFileAtomically(const std::string& path, const std::string& data);

// Flushes the folder `dir` to disk: the names made, changed or removed in it until now are
// then the ones a power cut leaves. A file's own flush (fsync, fdatasync) keeps its content,
// not its name.
Result<void> syncDirectory(const std::string& dir);

// Flushes the content of the file at `path` to disk (fdatasync), when it exists.
Result<void> syncFile(const std::string& path);
