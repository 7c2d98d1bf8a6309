#pragma once
// Existence checks in bulk: which of many paths name an existing directory entry, asked again
// and again (the one-minute refresh asks it of every file that needs a name or was skipped).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Engine {

// True when something (a file, a folder, a link, even a dangling one) exists at `path`.
bool exists(const std::string& path);

class ExistenceChecks {
public:
    // Adds a path to check; paths are numbered from 0 in the order they are added.
    void add(std::string_view path);

    std::size_t size() const { return entries_.size(); }
    std::string_view path(std::size_t i) const;

    // For each path, whether lstat would find it now (a dangling link exists, a path through a
    // missing or non-folder parent does not). A folder asked about many names is listed once
    // instead of probed name by name, where its file system compares names exactly (a known
    // local, case-sensitive one) and the listing can only agree with lstat.
    std::vector<bool> check() const;

private:
    struct Entry {
        std::size_t offset, length, nameOffset;  // the path in text_; its name starts at nameOffset
        std::uint64_t hash;                      // of the name
    };
    struct Folder {
        std::string path;
        std::vector<std::size_t> entries;
    };
    std::string text_;
    std::vector<Entry> entries_;
    std::vector<std::size_t> probed_;  // paths without a folder to list: relative ones, dot entries
    std::vector<Folder> folders_;
    std::unordered_map<std::string, std::size_t> folderIndex_;
    std::size_t lastFolder_ = 0;
};

}  // namespace Engine
