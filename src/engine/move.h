#pragma once
// Moves that never replace: the one way renaming and undo change names on disk.
#include <functional>
#include <string>

#include "base/result.h"
#include "describe/info.h"

namespace Engine {

// True when something (a file, a folder, a link, even a dangling one) exists at `path`.
bool exists(const std::string& path);

// Moves `from` to `to` unless something exists at `to`, atomically: renameat2 with
// RENAME_NOREPLACE, or, where the file system refuses that flag, moveByLink. The error is
// EEXIST when `to` is taken.
Result<void> moveNoReplace(const std::string& from, const std::string& to);

// Moves the regular file `from` to `to` in the same folder, never replacing, and only when
// it is still the file `id` in the folder `folderId` (each checked when known): the folder
// is opened once and checked, and the check and the move are made through that descriptor,
// so a link put in place of the file or of a folder on its path after the scan is never
// followed. The error is ELOOP when `from` is now a link, ESTALE when it or its folder is no
// longer the one scanned, EEXIST when `to` is taken.
Result<void> moveScanned(const std::string& from, const std::string& to, FileId id, FileId folderId);

// The fallback: a hard link at `to` (which fails when `to` is taken), then removal of
// `from`. When `from` cannot be removed the new link is removed again, so the file is left
// under its old name only.
Result<void> moveByLink(const std::string& from, const std::string& to);

// Moments of a move that tests can reach through the seam below.
enum class MoveStage {
    beforeMove,  // every check passed (and, when renaming, the journal is written)
    afterMove,   // the move is made; its outcome is not yet checked nor its row written
    afterRow,    // the log row is written; the journal is not yet cleared
};

// Test seam: while set, renaming and undo call `hook` at each stage of each move with the
// two paths. Pass an empty function to remove it.
using MoveHook = std::function<void(MoveStage, const std::string& from, const std::string& to)>;
void setMoveHookForTesting(MoveHook hook);

// Calls the hook, if any.
void moveStage(MoveStage stage, const std::string& from, const std::string& to);

}  // namespace Engine
