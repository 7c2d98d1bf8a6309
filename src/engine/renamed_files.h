#pragma once
// Which file each rename moved, so that undo moves back only that file and never one saved
// at the new name since. Kept beside the rename log, in "Renamed files.csv" in the data
// directory: one line per rename (run date, new path, identity), only ever appended to. The
// rename log itself keeps its six columns; a rename with no line here (made before this
// file existed, or whose line could not be written) is undone as before, on the log alone.
#include <string>
#include <unordered_map>
#include <vector>

namespace Engine {

// The identity of the file at `path` (not following a final symbolic link): its inode
// number and, where the file system reports one, its birth time; empty when it cannot be
// read. A move keeps it; a new file at the same path (an editor's save that replaces the
// file, say) has another, even when it reuses the inode number, wherever birth times exist.
std::string fileIdentity(const std::string& path);

// Appends the line of one rename. Never reports an error: a missing line only means undo
// checks that file less.
void recordRenamed(const std::string& runDate, const std::string& newPath, const std::string& identity);

// The identities recorded for the renames of `runDate`, by new path, in the order of the
// renames (a path taken twice in a day, after an undo, has two).
std::unordered_map<std::string, std::vector<std::string>> renamedOn(const std::string& runDate);

}  // namespace Engine
