/*
 * Renames files without replacing anything at the target, giving 0 or an errno value. A rename
 * that refuses an existing target is tried first; where that is unsupported, a hard link to the
 * new name and removal of the old one take its place. The scanned variant works through one open
 * folder descriptor and first compares folder and file with the ids it was given. A hook shared by
 * the process, guarded by a mutex, can be called at stages of a move.
 */
#include "engine/move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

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

// A symbolic link counts even when its target is gone, while a failed lookup of whatever cause
// reads as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int moveByLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    // Until this succeeds the file has both names; on failure the new one is taken back, with
    // errno saved before that call can change it.
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

int moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // EINVAL: the file system does not support the flag; ENOSYS: neither does the kernel.
    if (err == EINVAL || err == ENOSYS) return moveByLink(from, to);
    return err;
}

int moveScanned(const std::string& from, const std::string& to, FileId id, FileId folderId) {
    const std::string folder = parentPath(from);
    // EXDEV here means another folder, even on the same file system.
    if (parentPath(to) != folder) return EXDEV;
    const std::string fromName = lastPathComponent(from);
    const std::string toName = lastPathComponent(to);
    // O_PATH: the folder is only named through the descriptor, never read.
    const int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    // The argument is evaluated before the close, so errno passed in survives it.
    auto result = [&](int err) {
        ::close(dir);
        return err;
    };
    struct stat st {};
    if (::fstat(dir, &st) != 0) return result(errno);
    if (folderId.known() && FileId{st.st_dev, st.st_ino} != folderId) return result(ESTALE);
    if (::fstatat(dir, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return result(errno);
    if (S_ISLNK(st.st_mode)) return result(ELOOP);
    // An unknown id skips this check, so a directory can pass too.
    if (id.known() && (!S_ISREG(st.st_mode) || FileId{st.st_dev, st.st_ino} != id)) return result(ESTALE);
    if (::renameat2(dir, fromName.c_str(), dir, toName.c_str(), RENAME_NOREPLACE) == 0) return result(0);
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return result(err);
    // The file system or the kernel does not take the flag: a link, then the old name's removal.
    if (::linkat(dir, fromName.c_str(), dir, toName.c_str(), 0) != 0) return result(errno);
    if (::unlinkat(dir, fromName.c_str(), 0) != 0) {
        const int unlinkErr = errno;
        ::unlinkat(dir, toName.c_str(), 0);
        return result(unlinkErr);
    }
    return result(0);
}

std::string errorText(int err) { return std::system_category().message(err); }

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
        // Copied so that it runs unlocked: a hook that sets another hook would otherwise deadlock.
        hook = slot.hook;
    }
    if (hook) hook(stage, from, to);
}

}  // namespace Engine
