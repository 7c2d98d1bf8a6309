#pragma once
// The checks undo makes before it moves a file back. A "renamed" row of the log is acted on
// only when it describes a rename a sweep could have made (one file, renamed within one of
// the watched folders) and the file now at its new path is the very file that rename moved.
// The log is a plain file the user (or anyone who can write it) may edit; these checks keep
// a row nobody's sweep wrote from moving anything else.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/info.h"
#include "engine/renamed_files.h"
#include "settings/settings.h"

namespace Engine {

// What a check found.
struct UndoCheck {
    // Empty when the file may be moved back; else the reason of the "skipped: " row (one of
    // the undo reasons in row_status.h).
    std::string_view refusal;
    // With no refusal: nothing stands at the new path any more (gone since the row was read).
    bool gone = false;
    // With no refusal: the file at the new path and its folder, as checked. The move back
    // must find exactly these (moveScanned in move.h).
    FileId file;
    FileId folder;
};

class UndoChecks {
public:
    // The watched folders are settings.folders as the scan walks them.
    explicit UndoChecks(const Settings& settings);

    // Checks the row that records the rename of `oldPath` to `newPath`. `recorded` is the
    // identity its rename recorded (renamed_files.h), if any; `dayRecorded` tells whether any
    // rename of that row's day has a record. The reasons, in the order checked:
    // - "outside the watched folders": a path is not below a watched folder as the scan writes
    //   paths there (absolute, no empty, "." or ".." component), or is below it only through
    //   a link, a hidden folder, a folder the scan never enters or the data directory. For a
    //   row without a record, also a path in an excluded folder; a recorded rename of a file
    //   that is still the one moved may go back from a folder excluded since.
    // - "not a rename within one folder": a sweep never moves a file to another folder.
    // - "not a file": at the new path stands a folder, a link, a device: a sweep renames
    //   regular files only.
    // - "not the file that was renamed": the file differs from the one the rename moved, or
    //   is one of Quillory's own files (the log, the record, the journal, settings, state).
    // - "no record of that rename": no record of it, on a day whose renames were recorded (a
    //   row added to the log by hand). A row of a day with no record at all (a log older than
    //   the record) may go back on the other checks alone.
    UndoCheck check(const std::string& oldPath, const std::string& newPath, const std::optional<FileIdentity>& recorded,
                    bool dayRecorded) const;

private:
    // True when `path` lies below a watched folder as the scan writes such paths.
    bool inWatchedFolder(std::string_view path, bool strict) const;

    std::vector<std::string> roots_;     // the watched folders, without a trailing "/"
    std::vector<std::string> excluded_;  // excluded folders, each ending with "/"
    FileId dataDir_;
    std::vector<FileId> ownFiles_;
};

}  // namespace Engine
