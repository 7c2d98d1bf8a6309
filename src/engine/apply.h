#pragma once
// Renaming: carries out a sweep's plan, renaming each file only when that is safe, and
// records every outcome in the rename log.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/info.h"
#include "engine/rename_log.h"
#include "settings/settings.h"

// One file of a plan: the file and the name proposed for it. (The plan's `new`; a keyword
// here, hence `newName`.)
struct PlanEntry {
    PlanEntry() = default;
    PlanEntry(std::string path, std::string newName, FileId id = {}, FileId folderId = {})
        : path(std::move(path)), newName(std::move(newName)), id(id), folderId(folderId) {}

    std::string path;     // absolute path of the file to rename
    std::string newName;  // the proposed file name (a name, not a path), before clean-up
    // The file the scan found at `path`, and its folder. When known, the file is moved only
    // while `path` still names exactly that regular file in exactly that folder.
    FileId id;
    FileId folderId;

    bool operator==(const PlanEntry&) const = default;
};

namespace Engine {

// Renames the files of `plan`, in order, and returns one row per entry, in plan order.
//
// Each proposed name is cleaned (Engine::clean) and keeps the old name's extension: when
// the cleaned name does not already end with it (ignoring letter case), "." and the
// extension are appended. The new path is the old folder, "/" and that final name. A file
// is renamed only when it still exists, the final name is at most 240 bytes in UTF-8, no
// other entry proposes the same name in the same folder (ignoring letter case, before
// clean-up), nothing exists at the new path, and no text file in the tidied folders
// mentions the old name (see references.h); otherwise its row says why ("skipped: ...").
// The move never replaces a file: one that appears at the new path just before the move is
// left alone and the entry is skipped as taken. A move that fails gives "FAILED: " and the
// system's error text; one that reports success while the disk does not show it, "CHECK".
//
// Each row is appended to the rename log as soon as its file is handled, so the log ends up
// as one append of all rows would leave it; the caller appends only rows of its own. Every
// move is written to the journal first (journal.h), a group of moves at a time, and the
// journal is cleared only once the group's rows and the record of its renamed files
// (renamed_files.h) are flushed to disk; so no rename goes unrecorded even when the process
// is killed, or the power cut, between a move and its row. A file whose move cannot be written to
// the journal (a full disk, a read-only data directory) is not moved: its row says
// "FAILED: " and why. Nor is any file moved once the log cannot take a row or cannot be
// opened for writing, or flushed (those rows say "FAILED: " and why); a move already made
// keeps its row in the journal until the log can take it.
//
// The whole run holds the data directory's lock (data_lock.h), waiting for another holder.
// A stop requested through `stop` ends the run after the file being handled (or the wait for
// the lock): entries not reached get no row and stay as they are.
std::vector<LogRow> apply(const std::vector<PlanEntry>& plan, const Settings& settings, const std::string& runDate,
                          std::stop_token stop = {});

// What apply() would do now: every check evaluated, nothing moved, nothing written. An entry
// that passes every check gets the status "renamed".
std::vector<LogRow> applyDryRun(const std::vector<PlanEntry>& plan, const Settings& settings,
                                const std::string& runDate);

// The same, with the reference check already made by the caller: `referrers[i]` is what
// Engine::referringFiles gives for plan[i].path (one entry per plan entry).
std::vector<LogRow> applyDryRun(const std::vector<PlanEntry>& plan, const std::string& runDate,
                                std::vector<std::optional<std::string>> referrers);

// A dry run in two steps, so that its other checks can be made while the text files are
// searched: every check but the reference check, then the reference check. Each row of a
// file that passed the checks of the first step is "renamed" until the second step.
// checkedAhead(plan, runDate) and then withReferrers() give what applyDryRun(plan, runDate,
// referrers) gives.
struct DryRun {
    std::vector<LogRow> rows;  // one per plan entry, in plan order
    std::vector<bool> passed;  // the entry passed every check of the first step
};
DryRun checkedAhead(const std::vector<PlanEntry>& plan, const std::string& runDate);
std::vector<LogRow> withReferrers(DryRun ahead, const std::vector<std::optional<std::string>>& referrers);

}  // namespace Engine
