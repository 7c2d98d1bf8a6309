#include "engine/move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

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

int moveByLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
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
        hook = slot.hook;
    }
    if (hook) hook(stage, from, to);
}

}  // namespace Engine
