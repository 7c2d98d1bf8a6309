#include "engine/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "base/fd.h"

namespace Engine {
namespace {

TimePoint toTimePoint(const struct statx_timestamp& t) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(t.tv_sec) +
                                                                     std::chrono::nanoseconds(t.tv_nsec)));
}

EntryKind kindOfMode(std::uint16_t mode) {
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISLNK(mode)) return EntryKind::link;
    if (S_ISREG(mode)) return EntryKind::file;
    return EntryKind::other;
}

std::optional<EntryKind> kindOfDirType(unsigned char type) {
    switch (type) {
        case DT_DIR: return EntryKind::directory;
        case DT_LNK: return EntryKind::link;
        case DT_REG: return EntryKind::file;
        case DT_UNKNOWN: return std::nullopt;
        default: return EntryKind::other;
    }
}

// Lists the open folder `folder` whose path is `path`, entering the folders that `visit`
// accepts. `path` is restored before returning.
void walkFolder(Fd folder, std::string& path, const std::function<bool(WalkEntry&)>& visit) {
    DIR* dir = ::fdopendir(folder.get());
    if (!dir) return;
    const int fd = folder.release();  // the listing's now: closedir closes it
    const std::size_t mark = path.size();
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view name(d->d_name);
        if (name.empty() || name.front() == '.') continue;  // hidden, and "." and ".."
        path += '/';
        path += name;
        WalkEntry entry(fd, path, std::string_view(path).substr(mark + 1), d->d_type);
        const bool enter = visit(entry);
        if (enter && entry.kind() == EntryKind::directory) {
            if (auto child = Fd::openAt(fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW))
                walkFolder(std::move(*child), path, visit);
        }
        path.resize(mark);
    }
    ::closedir(dir);
}

}  // namespace

WalkEntry::WalkEntry(int dirFd, std::string_view path, std::string_view name, unsigned char dirType)
    : dirFd_(dirFd), path_(path), name_(name), dirType_(dirType) {}

std::optional<EntryKind> WalkEntry::kind() {
    if (auto k = kindOfDirType(dirType_)) return k;
    if (const auto& p = props()) return p->kind;
    return std::nullopt;
}

const std::optional<EntryProps>& WalkEntry::props() {
    if (statted_) return props_;
    statted_ = true;
    // name_ ends the path buffer, so it is NUL-terminated.
    struct statx sx;
    if (::statx(dirFd_, name_.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME | STATX_INO, &sx) != 0)
        return props_;
    if (!(sx.stx_mask & STATX_TYPE)) return props_;
    EntryProps p;
    p.kind = kindOfMode(sx.stx_mode);
    if (sx.stx_mask & STATX_MTIME) p.modified = toTimePoint(sx.stx_mtime);
    if (sx.stx_mask & STATX_BTIME)
        p.created = toTimePoint(sx.stx_btime);
    else
        p.created = p.modified;
    if (sx.stx_mask & STATX_SIZE) p.size = sx.stx_size;
    p.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    p.inode = sx.stx_ino;
    props_ = p;
    return props_;
}

FileId WalkEntry::folder() const {
    struct stat st {};
    if (::fstat(dirFd_, &st) != 0) return {};
    return FileId{st.st_dev, st.st_ino};
}

bool walk(const std::string& root, const std::function<bool(WalkEntry&)>& visit) {
    auto fd = Fd::open(root, O_RDONLY | O_DIRECTORY);
    if (!fd) return false;
    std::string path = root;
    while (!path.empty() && path.back() == '/') path.pop_back();
    path.reserve(path.size() + 1024);
    walkFolder(std::move(*fd), path, visit);
    return true;
}

}  // namespace Engine
