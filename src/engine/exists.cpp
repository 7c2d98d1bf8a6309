#include "engine/exists.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "base/fd.h"

namespace Engine {
namespace {

// Below this many names, probing each costs less than listing the folder.
constexpr std::size_t listFrom = 16;
// A folder much larger than the names asked of it is probed instead: listing reads it all.
constexpr off_t folderBytesPerName = 16 << 10;

std::uint64_t hashOf(std::string_view s) { return XXH3_64bits(s.data(), s.size()); }

bool probe(std::string_view path) {
    struct stat st;
    return !path.empty() && ::lstat(std::string(path).c_str(), &st) == 0;
}

// Whether the listing of the open folder `fd` tells exactly what lstat of its entries would:
// a local file system that compares names byte for byte, a folder not set to ignore case,
// one we may search (lstat needs that; listing needs only reading), and not so large that
// probing each name costs less.
bool listingAgrees(int fd, std::size_t names) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size > folderBytesPerName * static_cast<off_t>(names)) return false;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            break;
        default:
            return false;
    }
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL)) return false;
    return ::faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
}

// The names in a folder, each with its hash, sorted by hash; empty and false when the folder
// cannot be listed in a way that agrees with lstat.
struct Listing {
    std::string names;
    std::vector<std::tuple<std::uint64_t, std::size_t, std::size_t>> byHash;  // hash, offset, length

    bool holds(std::uint64_t hash, std::string_view name) const {
        auto it = std::lower_bound(byHash.begin(), byHash.end(), std::make_tuple(hash, std::size_t{0}, std::size_t{0}));
        for (; it != byHash.end() && std::get<0>(*it) == hash; ++it)
            if (std::string_view(names).substr(std::get<1>(*it), std::get<2>(*it)) == name) return true;
        return false;
    }
};

bool list(const std::string& folder, std::size_t asked, Listing& out) {
    auto fd = Fd::open(folder.empty() ? "/" : folder, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_NONBLOCK);
    if (!fd || !listingAgrees(fd->get(), asked)) return false;
    DIR* dir = ::fdopendir(fd->get());
    if (dir == nullptr) return false;
    (void)fd->release();  // the listing's now: closedir closes it
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        out.byHash.emplace_back(hashOf(name), out.names.size(), name.size());
        out.names.append(name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    std::sort(out.byHash.begin(), out.byHash.end());
    return complete;
}

}  // namespace

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void ExistenceChecks::add(std::string_view path) {
    const std::size_t i = entries_.size();
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    entries_.push_back({text_.size(), path.size(), text_.size() + path.size() - name.size(), hashOf(name)});
    text_.append(path);
    // Relative paths, trailing slashes and dot entries keep lstat's own reading.
    if (slash == std::string_view::npos || name.empty() || name == "." || name == "..") {
        probed_.push_back(i);
        return;
    }
    // Paths mostly come folder by folder.
    const std::string_view folder = path.substr(0, slash);
    if (folders_.empty() || folders_[lastFolder_].path != folder) {
        const auto [it, isNew] = folderIndex_.try_emplace(std::string(folder), folders_.size());
        if (isNew) folders_.push_back({std::string(folder), {}});
        lastFolder_ = it->second;
    }
    folders_[lastFolder_].entries.push_back(i);
}

std::string_view ExistenceChecks::path(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].offset, entries_[i].length);
}

std::vector<bool> ExistenceChecks::check() const {
    std::vector<bool> out(entries_.size(), false);
    for (const std::size_t i : probed_) out[i] = probe(path(i));
    for (const Folder& folder : folders_) {
        Listing listing;
        if (folder.entries.size() >= listFrom && list(folder.path, folder.entries.size(), listing)) {
            for (const std::size_t i : folder.entries) {
                const Entry& e = entries_[i];
                out[i] = listing.holds(e.hash, std::string_view(text_).substr(e.nameOffset, e.offset + e.length - e.nameOffset));
            }
        } else {
            for (const std::size_t i : folder.entries) out[i] = probe(path(i));
        }
    }
    return out;
}

}  // namespace Engine
