#pragma once
// Which file each rename moved, so that undo moves back only that file and never one saved
// at the new name since. Kept beside the rename log, in "Renamed files.csv" in the data
// directory: one line per rename (run date, old path, new path, identity), only ever appended
// to; a last line that a power cut left without its line feed is not read, and is cut off
// before the next line is appended. The rename log itself keeps its six columns. Lines written before the old path was
// kept have three fields (run date, new path, identity) and an identity of inode and birth time only; they are still
// read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "describe/info.h"

namespace Engine {

// What tells one file from another that later stands at its path: the file system and inode,
// the kind of entry, and the birth time where the file system reports one. A move keeps all
// of them; a new file at the same path (an editor's save that replaces the file, a folder or
// link put there) differs in one, even when it reuses the inode number, wherever birth times
// exist. Contents and modification times are not part of it: a file written over in place is
// still the file that was moved.
struct FileIdentity {
    enum class Type : char { unknown = '?', file = 'f', folder = 'd', link = 'l', other = 'o' };
    struct Birth {
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        bool operator==(const Birth&) const = default;
    };

    std::optional<std::uint64_t> device;  // st_dev; absent in older lines
    std::uint64_t inode = 0;
    Type type = Type::unknown;  // unknown in older lines
    std::optional<Birth> birth;

    // "dev=8:1 ino=1234 type=f birth=1712345678.123456789" (no birth where there is none).
    std::string text() const;
    // The text of text(), or the older form "1234@1712345678.123456789" or "1234"; nothing for
    // any other text.
    static std::optional<FileIdentity> parse(std::string_view text);

    // True when `now`, read at the path today, can be the file this identity was taken of:
    // every part this one holds is the same there (a part this one lacks is not compared).
    bool matches(const FileIdentity& now) const;
    // The file system and inode, for the moves that check them (move.h).
    FileId id() const { return {device.value_or(0), inode}; }

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the entry `name` in the folder `dirFd` (AT_FDCWD: `name` is a path), not
// following a final symbolic link; nothing when it cannot be read.
std::optional<FileIdentity> fileIdentityAt(int dirFd, const std::string& name);
std::optional<FileIdentity> fileIdentity(const std::string& path);

// The file of the record: "Renamed files.csv" in the data directory.
std::string renamedFilesPath();

// Appends the line of one rename. Never reports an error (a failure is logged): a missing
// line only means undo does not move that file back. No identity, no line. The file, when
// made here, has its name flushed to disk at once; the lines are flushed by syncRenamed().
void recordRenamed(const std::string& runDate, const std::string& oldPath, const std::string& newPath,
                   const std::optional<FileIdentity>& identity);

// Flushes the lines appended so far to disk (fdatasync). A failure is logged (base/log.h).
void syncRenamed();

// One line of the record.
struct RenameRecord {
    std::optional<std::string> oldPath;  // absent in older lines
    std::string newPath;
    FileIdentity identity;

    bool operator==(const RenameRecord&) const = default;
};

// The lines recorded for the renames of `runDate`, in the order written. Lines that cannot
// be read are left out.
std::vector<RenameRecord> renamedOn(const std::string& runDate);

// The record's size in bytes now; 0 when there is none.
std::uint64_t renamedFilesSize();

// For each of `records` (with their old paths), whether the record holds its line for
// `runDate`, as recordRenamed writes it, starting at or after byte `from` (a size
// renamedFilesSize gave earlier). A record now shorter than `from` is read whole.
std::vector<bool> recordedSince(const std::vector<RenameRecord>& records, const std::string& runDate,
                                std::uint64_t from);

}  // namespace Engine
