#pragma once
// The journal of a pending move. Before renaming moves a file it writes the move (old and new
// path, the log it belongs to, the row that will record it and the identity of the file it
// moves) to a small file in the data directory and flushes it; after the row is in the log
// the journal is cleared. A process killed between a move and its row leaves the journal
// behind, and resolveJournal then writes the missing row, so every rename stays recorded and
// undoable.
//
// While a process works through its moves it holds an exclusive lock on the journal, so a
// second process never resolves a journal whose owner is still alive, and a second process
// that renames waits until the first has made all its moves.
#include <optional>
#include <string>
#include <system_error>

#include "base/fd.h"
#include "base/result.h"
#include "engine/rename_log.h"
#include "engine/renamed_files.h"
#include "settings/settings.h"

namespace Engine {

// The journal's file: "Pending rename.csv" in the data directory.
std::string journalPath();

// Resolves a journal left by a process that died: when a file is at the journal's new path
// and none at its old one, and the last row of the journal's log is not already the
// journal's row, a row is appended to the log: "renamed", with its line in the record of
// renamed files (renamed_files.h), when that file is the one the journal says was moved;
// "CHECK" when it is another (the move was not made, or the file was replaced since), or the
// journal names no identity, so its old name stays recorded but undo never acts on it. A
// journal's row already in the log gets its record line. Then the journal is removed; but
// when the journal cannot be read or the row cannot be written (a full disk, a read-only
// log) the journal stays, for the next command to try again, and the failure is logged
// (base/log.h). A journal held by a live process is left alone. Every command that reads or
// writes the rename log calls this first. `settings` gives the log for a journal that names
// none. While another thread or process holds the data directory's lock (data_lock.h),
// nothing is done: the holder resolves the journal itself.
void resolveJournal(const Settings& settings);

// The journal as the renaming process holds it. Opening it takes the lock, waiting while
// another process holds it, and resolves what a dead process left in it.
//
// A move may be made only after record() succeeded. When the move's row then cannot be
// written to the log, keep() leaves the row in the journal for resolveJournal, and no
// further move can be recorded: the journal holds one pending move at a time.
class MoveJournal {
public:
    explicit MoveJournal(const Settings& settings);
    ~MoveJournal();
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;

    // Writes the pending move: `row` (status "renamed") for the log at `logPath`, and the
    // identity of the file it moves (fileIdentity(row.oldPath), taken before the move),
    // flushed to disk. On a failure the journal holds no move.
    [[nodiscard]] Result<void> record(const LogRow& row, const std::string& logPath,
                                      const std::optional<FileIdentity>& identity);

    // Empties the journal: the move it held is in the log, or was not made. A failure is logged.
    void clear();

    // The move's row could not be written to the log (`error` tells why): the journal keeps
    // it, and every later record() fails with `error`.
    void keep(std::error_code error);

private:
    Fd fd_;
    std::error_code err_;  // why no move can be recorded, or none
    bool held_ = false;    // the journal holds a move that its log does not record yet
};

}  // namespace Engine
