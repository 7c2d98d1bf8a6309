#include "engine/move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/fd.h"
#include "base/text.h"

namespace Engine {
namespace {

struct HookSlot {
    std::mutex mutex;
    MoveHook hook;
};

HookSlot& hookSlot() {
    static HookSlot slot;
    return slot;
}

}  // namespace

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Result<void> moveByLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) return lastError();
    if (::unlink(from.c_str()) != 0) {
        const auto err = lastError();
        ::unlink(to.c_str());
        return err;
    }
    return {};
}

Result<void> moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // EINVAL: the file system does not support the flag; ENOSYS: neither does the kernel.
    if (err == EINVAL || err == ENOSYS) return moveByLink(from, to);
    return lastError(err);
}

Result<void> moveScanned(const std::string& from, const std::string& to, FileId id, FileId folderId) {
    const std::string folder = parentPath(from);
    if (parentPath(to) != folder) return lastError(EXDEV);
    const std::string fromName = lastPathComponent(from);
    const std::string toName = lastPathComponent(to);
    // O_PATH: the folder is only named through the descriptor, never read.
    const auto dir = Fd::open(folder.empty() ? "/" : folder, O_PATH | O_DIRECTORY);
    if (!dir) return dir.error();
    struct stat st {};
    if (::fstat(dir->get(), &st) != 0) return lastError();
    if (folderId.known() && FileId{st.st_dev, st.st_ino} != folderId) return lastError(ESTALE);
    if (::fstatat(dir->get(), fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (S_ISLNK(st.st_mode)) return lastError(ELOOP);
    if (id.known() && (!S_ISREG(st.st_mode) || FileId{st.st_dev, st.st_ino} != id)) return lastError(ESTALE);
    if (::renameat2(dir->get(), fromName.c_str(), dir->get(), toName.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return lastError(err);
    // The file system or the kernel does not take the flag: a link, then the old name's removal.
    if (::linkat(dir->get(), fromName.c_str(), dir->get(), toName.c_str(), 0) != 0) return lastError();
    if (::unlinkat(dir->get(), fromName.c_str(), 0) != 0) {
        const auto unlinkErr = lastError();
        ::unlinkat(dir->get(), toName.c_str(), 0);
        return unlinkErr;
    }
    return {};
}

void setMoveHookForTesting(MoveHook hook) {
    auto& slot = hookSlot();
    std::lock_guard lock(slot.mutex);
    slot.hook = std::move(hook);
}

void moveStage(MoveStage stage, const std::string& from, const std::string& to) {
    MoveHook hook;
    {
        auto& slot = hookSlot();
        std::lock_guard lock(slot.mutex);
        hook = slot.hook;
    }
    if (hook) hook(stage, from, to);
}

}  // namespace Engine
