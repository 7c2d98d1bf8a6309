#pragma once
// A depth-first walk of one folder tree on Linux, built for speed: directory file
// descriptors, one readdir stream per level, and at most one statx call per entry, made only
// when the caller asks for the entry's properties. Symbolic links are never followed, hidden
// entries (names starting with ".") are never reported, and folders that cannot be opened or
// read are passed over.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "describe/info.h"

namespace Engine {

enum class EntryKind { directory, link, file, other };

// What statx tells about one entry, read without following a link.
struct EntryProps {
    EntryKind kind = EntryKind::other;
    // Birth time; where the file system reports none, the modification time instead.
    std::optional<TimePoint> created;
    std::optional<TimePoint> modified;
    std::optional<std::uint64_t> size;
    // The file system (st_dev) and the inode: together they name the file whatever its path.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// One reported entry. Valid only during the visit that receives it.
class WalkEntry {
public:
    WalkEntry(int dirFd, std::string_view path, std::string_view name, unsigned char dirType);

    // The folder given to walk(), "/" and the path below it.
    std::string_view path() const { return path_; }
    // The last path component.
    std::string_view name() const { return name_; }

    // The kind of entry, from the directory listing when it says so, else from statx.
    // Empty when neither can tell.
    std::optional<EntryKind> kind();

    // Kind, dates and size in one statx call, made on the first request; empty when the
    // entry cannot be read (gone, no permission).
    const std::optional<EntryProps>& props();

    // The folder that lists the entry, as the walk opened it.
    FileId folder() const;

private:
    int dirFd_;
    std::string_view path_;
    std::string_view name_;
    unsigned char dirType_;
    bool statted_ = false;
    std::optional<EntryProps> props_;
};

// Walks the folder at `root` (the folder itself is not reported; a trailing "/" on it is
// ignored). `visit` is called for every entry below it in listing order, a folder before
// its contents; for a directory, its result says whether to enter it (false prunes it).
// Returns false when `root` cannot be opened as a folder.
bool walk(const std::string& root, const std::function<bool(WalkEntry&)>& visit);

}  // namespace Engine
