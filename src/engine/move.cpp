#include "engine/move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include "base/fd.h"
#include "base/text.h"
#include "engine/data_lock.h"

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

const std::error_category& moveCategory() {
    static const struct : std::error_category {
        const char* name() const noexcept override { return "move"; }
        std::string message(int) const override { return "the file system cannot rename without replacing"; }
    } category;
    return category;
}

std::error_code noSafeMove() { return {1, moveCategory()}; }

namespace {

// Errors of link(2) that say the file system keeps no second name for a file, rather than
// that this move may not be made.
bool noHardLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS || err == EMLINK || err == EINVAL;
}

// The identity of what `name` in `dir` names now, without following a link.
std::optional<struct stat> statAt(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The placeholder held at `toName` is still the one made there, and still empty.
bool placeholderStillOurs(int toDir, const char* toName, const struct stat& made) {
    const auto now = statAt(toDir, toName);
    return now && S_ISREG(now->st_mode) && sameFile(*now, made) && now->st_size == 0;
}

// After a hard link at `toName`: the old name's removal, or the new link's when that fails.
Result<void> dropOldName(int fromDir, const char* fromName, int toDir, const char* toName) {
    if (::unlinkat(fromDir, fromName, 0) == 0) return {};
    const auto err = lastError();
    ::unlinkat(toDir, toName, 0);
    return err;
}

}  // namespace

Result<void> moveByLinkAt(int fromDir, const char* fromName, int toDir, const char* toName) {
    if (::linkat(fromDir, fromName, toDir, toName, 0) != 0) return lastError();
    return dropOldName(fromDir, fromName, toDir, toName);
}

Result<void> moveByPlaceholderAt(int fromDir, const char* fromName, int toDir, const char* toName) {
    auto opened = Fd::openAt(toDir, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (!opened) {
        const int err = opened.error().value();
        // Refused as an operation, not for this folder's permissions or space.
        if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return noSafeMove();
        return lastError(err);
    }
    struct stat made {};
    if (::fstat(opened->get(), &made) != 0) {
        const auto err = lastError();
        ::unlinkat(toDir, toName, 0);  // made by this call a moment ago, by O_EXCL
        return err;
    }
    moveStage(MoveStage::placeholderMade, fromName, toName);
    // Other movers of this program wait; what another program may do to the name is checked
    // for right before the rename, the only step that could replace a file.
    const DataLock lock(DataLock::Mode::wait);
    if (!placeholderStillOurs(toDir, toName, made)) return lastError(EEXIST);  // not ours to remove
    if (::renameat(fromDir, fromName, toDir, toName) == 0) return {};
    const auto err = lastError();
    if (placeholderStillOurs(toDir, toName, made)) ::unlinkat(toDir, toName, 0);
    return err;
}

Result<void> moveAt(int fromDir, const char* fromName, int toDir, const char* toName) {
    if (::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // EINVAL: the file system does not take the flag; ENOSYS: neither does the kernel.
    if (err != EINVAL && err != ENOSYS) return lastError(err);
    if (::linkat(fromDir, fromName, toDir, toName, 0) == 0) return dropOldName(fromDir, fromName, toDir, toName);
    const int linkErr = errno;
    if (!noHardLinks(linkErr)) return lastError(linkErr);
    return moveByPlaceholderAt(fromDir, fromName, toDir, toName);
}

Result<void> moveNoReplace(const std::string& from, const std::string& to) {
    return moveAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

Result<void> moveByLink(const std::string& from, const std::string& to) {
    return moveByLinkAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

Result<void> moveByPlaceholder(const std::string& from, const std::string& to) {
    return moveByPlaceholderAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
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
    return moveAt(dir->get(), fromName.c_str(), dir->get(), toName.c_str());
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
        // Copied so that it runs unlocked: a hook that sets another hook would otherwise deadlock.
        hook = slot.hook;
    }
    if (hook) hook(stage, from, to);
}

}  // namespace Engine
