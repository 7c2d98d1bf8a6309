#pragma once
// The journal of pending moves. Before renaming moves files it writes the moves of the next
// group (for each, the row that will record it, old and new path among its fields, and the
// identity of the file it moves; for the group, the log they belong to and where the log
// ended then) to a small file in the data directory and flushes it. The moves are made and
// their rows appended to the log one file at a time; once the rows of the whole group, and
// their lines in the record of renamed files (renamed_files.h), are flushed to disk, the
// journal is cleared. So every moment, a kill or a power cut included, leaves each move
// either unmade, or recorded in a flushed log, or covered by a flushed journal; and
// resolveJournal then writes what is missing, so every rename stays recorded and undoable.
//
// The journal's file holds CSV rows: first the log's path, and the sizes in bytes of the log
// and of the record of renamed files when the group was written; then one row per move: the six fields of its log row
// and the moved file's identity (empty when it could not be read). Older one-move forms, the log's path alone and then
// the row of one move (with or without the identity), are read too.
//
// While a process works through its moves it holds an exclusive lock on the journal, so a
// second process never resolves a journal whose owner is still alive, and a second process
// that renames waits until the first has made all its moves.
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/fd.h"
#include "base/result.h"
#include "engine/rename_log.h"
#include "engine/renamed_files.h"
#include "settings/settings.h"

namespace Engine {

// The journal's file: "Pending rename.csv" in the data directory.
std::string journalPath();

// Resolves a journal left by a process that died, each of its moves on its own. Where a file
// is at the move's new path and none at its old one: when the log holds the move's row after
// where it ended as the journal was written (for a journal of an older form: as its last
// line), the row gets its line in the record of renamed files if the record lacks one after
// where it ended then (older forms: if it lacks one for that day); otherwise a
// row is appended to the log, in journal order: "renamed", with its record line, when that
// file is the one the journal says was moved; "CHECK" when it is another (the move was not
// made, or the file was replaced since), or the journal names no identity, so its old name
// stays recorded but undo never acts on it. When any move was made, the log and the record
// are then flushed to disk, and only then is the journal removed; but when the journal
// cannot be read or a row cannot be written or the log flushed (a full disk, a read-only
// log) the journal stays, for the next command to try again, and the failure is logged
// (base/log.h). A journal cut short while it was written stood before any of its moves and
// adds nothing. A journal held by a live process is left alone. Every command that reads or
// writes the rename log calls this first. `settings` gives the log for a journal that names
// none. While another thread or process holds the data directory's lock (data_lock.h),
// nothing is done: the holder resolves the journal itself.
void resolveJournal(const Settings& settings);

// One move of a group: the row that will record it (status "renamed") and the identity of
// the file it moves (fileIdentity(row.oldPath), taken before the move).
struct PendingMove {
    LogRow row;
    std::optional<FileIdentity> identity;
};

// The journal as the renaming process holds it. Opening it takes the lock, waiting while
// another process holds it, resolves what a dead process left in it, and flushes the data
// directory, so that the journal's name is on disk before any move it covers.
//
// A move may be made only after a record() that holds it succeeded. Once the rows of the
// recorded moves and their record lines are in place and flushed to disk (syncLog,
// syncRenamed), clear() empties the journal, and the next group may be recorded. When a
// move's row cannot be written to the log, keep() leaves the moves in the journal for
// resolveJournal, and no further move can be recorded. A journal dropped while it holds
// moves not cleared is left on disk, to be resolved.
class MoveJournal {
public:
    explicit MoveJournal(const Settings& settings);
    ~MoveJournal();
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;

    // Writes the pending moves for the log at `logPath`, with the log's size now, flushed to
    // disk. Fails (EBUSY) while moves recorded earlier are not cleared. On a failure the
    // journal holds no move.
    [[nodiscard]] Result<void> record(const std::vector<PendingMove>& moves, const std::string& logPath);
    [[nodiscard]] Result<void> record(const LogRow& row, const std::string& logPath,
                                      const std::optional<FileIdentity>& identity) {
        return record(std::vector<PendingMove>{{row, identity}}, logPath);
    }

    // Empties the journal: the moves it held are in the log and flushed to disk, or were not
    // made. A failure is logged. Does nothing once keep() was called.
    void clear();

    // A move's row could not be written to the log, or the log not flushed (`error` tells
    // why): the journal keeps its moves, and every later record() fails with `error`.
    void keep(std::error_code error);

private:
    Fd fd_;
    std::error_code err_;   // why no move can be recorded, or none
    bool held_ = false;     // the journal holds a move that its log does not record yet
    bool pending_ = false;  // recorded moves not yet cleared
};

}  // namespace Engine
