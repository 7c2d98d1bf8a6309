#pragma once
// Moves that never replace: the one way renaming and undo change names on disk.
#include <functional>
#include <string>
#include <system_error>

#include "base/result.h"
#include "base/file_id.h"

namespace Engine {

// How a move that never replaces is made, in the folder descriptors `fromDir` and `toDir`
// (AT_FDCWD for paths), by the first way the file system allows:
//   1. renameat2 with RENAME_NOREPLACE: atomic; the way on every local file system.
//   2. Where the file system or the kernel refuses the flag (EINVAL, ENOSYS; FUSE mounts such
//      as exfat-fuse and bindfs): a hard link at `to`, which fails when `to` is taken,
//      then removal of `from`. When `from` cannot be removed the new link is removed again,
//      so the file is left under its old name only.
//   3. Where it keeps no hard links either (exFAT, FAT): an empty placeholder made at `to`
//      with O_CREAT|O_EXCL, which fails when `to` is taken; then, while the data directory's
//      lock is held (data_lock.h) so no other mover of this program works meanwhile, a check
//      that the placeholder is still the one made (same file, still empty) and rename(2) of
//      `from` over it. Something put at `to` by another program before that check is left
//      alone (EEXIST); a failed rename removes the placeholder when it is still ours. A process
//      killed in between leaves the empty placeholder, and the file under its old name.
// The error is EEXIST when `to` is taken, and noSafeMove() when the file system refuses all
// three (no placeholder can be made there); otherwise the failing call's own.
Result<void> moveAt(int fromDir, const char* fromName, int toDir, const char* toName);

// moveAt() for two paths.
Result<void> moveNoReplace(const std::string& from, const std::string& to);

// Moves the regular file `from` to `to` in the same folder, never replacing (moveAt()), and
// only when it is still the file `id` in the folder `folderId` (each checked when known): the
// folder is opened once and checked, and the check and the move are made through that
// descriptor, so a link put in place of the file or of a folder on its path after the scan
// is never followed. The error is ELOOP when `from` is now a link, ESTALE when it or its
// folder is no longer the one scanned, EEXIST when `to` is taken.
Result<void> moveScanned(const std::string& from, const std::string& to, FileId id, FileId folderId);

// Ways 2 and 3 on their own, in folder descriptors and for paths.
Result<void> moveByLinkAt(int fromDir, const char* fromName, int toDir, const char* toName);
Result<void> moveByLink(const std::string& from, const std::string& to);
Result<void> moveByPlaceholderAt(int fromDir, const char* fromName, int toDir, const char* toName);
Result<void> moveByPlaceholder(const std::string& from, const std::string& to);

// The error of a move the file system cannot make without the risk of replacing a file; its
// message is "the file system cannot rename without replacing".
std::error_code noSafeMove();

// Moments of a move that tests can reach through the seam below.
enum class MoveStage {
    beforeMove,  // every check passed (and, when renaming, the journal is written)
    afterMove,   // the move is made; its outcome is not yet checked nor its row written
    afterRow,    // the log row is written; the journal is not yet cleared
    // Inside a move by placeholder (moveAt(), way 3): the placeholder is made, not yet checked
    // nor renamed over. The hook gets the two names as the move was given them: paths, or
    // names in the folder moveScanned() opened.
    placeholderMade,
};

// Test seam: while set, renaming and undo call `hook` at each stage of each move with the
// two paths. Pass an empty function to remove it.
using MoveHook = std::function<void(MoveStage, const std::string& from, const std::string& to)>;
void setMoveHookForTesting(MoveHook hook);

// Calls the hook, if any.
void moveStage(MoveStage stage, const std::string& from, const std::string& to);

}  // namespace Engine
