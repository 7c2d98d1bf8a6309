#pragma once
// FileId: one file whatever its path.
#include <cstdint>

// Names one file whatever its path: the file system (st_dev) and the inode. All zero when
// not known.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool known() const { return inode != 0; }
    bool operator==(const FileId&) const = default;
};
