#include "engine/undo.h"

#include <map>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "engine/apply.h"
#include "engine/data_lock.h"
#include "engine/exists.h"
#include "engine/journal.h"
#include "engine/move.h"
#include "engine/rename_log.h"
#include "engine/renamed_files.h"
#include "engine/undo_checks.h"

namespace Engine {
namespace {

struct Rename {
    std::string oldPath, newPath;
    std::optional<FileIdentity> recorded;  // what its record says the moved file was
};

// Gives each of the day's renames (in log order) the identity its record holds. The record
// lists the renames in the order they were made; the n-th rename of a path to another is the
// n-th line for that pair (a pair made twice in a day, after an undo, has two). Older lines
// name the new path only and go by it alike.
void matchRecords(std::vector<Rename>& renames, const std::vector<RenameRecord>& records) {
    using Pair = std::pair<std::string, std::string>;
    std::map<Pair, std::vector<const RenameRecord*>> byPair;
    std::map<std::string, std::vector<const RenameRecord*>> byNewPath;  // older lines
    for (const auto& r : records) {
        if (r.oldPath)
            byPair[{*r.oldPath, r.newPath}].push_back(&r);
        else
            byNewPath[r.newPath].push_back(&r);
    }
    std::map<Pair, std::size_t> pairsSeen;
    std::map<std::string, std::size_t> newPathsSeen;
    for (auto& rename : renames) {
        const std::size_t nthPair = pairsSeen[{rename.oldPath, rename.newPath}]++;
        const std::size_t nthNew = newPathsSeen[rename.newPath]++;
        if (const auto it = byPair.find({rename.oldPath, rename.newPath});
            it != byPair.end() && nthPair < it->second.size())
            rename.recorded = it->second[nthPair]->identity;
        else if (const auto old = byNewPath.find(rename.newPath); old != byNewPath.end() && nthNew < old->second.size())
            rename.recorded = old->second[nthNew]->identity;
    }
}

// The row that says why undo left the file at `rename.newPath` where it is: from where it
// is to where undo would have put it, on the day undone.
LogRow refusalRow(const Rename& rename, std::string_view reason, const std::string& date) {
    return {RowStatus::skipped(reason),
            rename.newPath,
            rename.oldPath,
            lastPathComponent(rename.newPath),
            lastPathComponent(rename.oldPath),
            date};
}

using RowKey = std::tuple<std::string, std::string, std::string>;  // status, old path, new path

}  // namespace

std::string leftAloneNotice(std::size_t files) {
    if (files == 0) return {};
    return files == 1 ? "1 file was left where it is; the rename log says why."
                      : std::to_string(files) + " files were left where they are; the rename log says why.";
}

int undo(const std::string& date, const Settings& settings, std::stop_token stop, std::size_t* unreadable,
         std::size_t* leftAlone) {
    const DataLock lock(DataLock::Mode::wait, {}, stop);
    if (!lock.held()) return 0;
    resolveJournal(settings);
    // Only the day's rows are kept while the log is read, not the whole log.
    std::vector<Rename> renames;
    std::set<RowKey> skippedBefore;  // the day's skip rows: an undo done again adds no copies
    if (!forEachLogRow(
            settings,
            [&](const LogRowView& row) {
                if (row.runDate != date) return;
                if (row.status.outcome == Outcome::renamed)
                    renames.push_back({std::string(row.oldPath), std::string(row.newPath), std::nullopt});
                else if (row.status.outcome == Outcome::skipped)
                    skippedBefore.emplace(row.status.text, row.oldPath, row.newPath);
            },
            unreadable))
        return 0;
    const auto records = renamedOn(date);
    matchRecords(renames, records);
    const UndoChecks checks(settings);

    // Newest first, so a file renamed twice that day (A to B, then B to C) walks back through
    // B to A, and a path freed by one rename and taken by the next is free again when the
    // earlier rename is undone.
    std::unordered_set<std::string> movedTo;  // old paths files were moved back to here
    std::vector<LogRow> refused;
    std::size_t refusals = 0;
    int moved = 0;
    for (std::size_t i = renames.size(); i-- > 0;) {
        const Rename& rename = renames[i];
        if (!exists(rename.newPath) || exists(rename.oldPath)) continue;  // moved, renamed or taken since
        const UndoCheck checked = checks.check(rename.oldPath, rename.newPath, rename.recorded, !records.empty());
        if (checked.gone) continue;
        if (!checked.refusal.empty()) {
            ++refusals;
            LogRow row = refusalRow(rename, checked.refusal, date);
            if (skippedBefore.emplace(row.status.text(), row.oldPath, row.newPath).second)
                refused.push_back(std::move(row));
            continue;
        }
        moveStage(MoveStage::beforeMove, rename.newPath, rename.oldPath);
        // Only while the path still names the file and folder just checked.
        const auto back = moveScanned(rename.newPath, rename.oldPath, checked.file, checked.folder);
        if (back) {
            // A file moved back a second step is counted once.
            if (movedTo.erase(rename.newPath) == 0) ++moved;
            movedTo.insert(rename.oldPath);
        } else if (back.error() != std::errc::file_exists)  // taken meanwhile: left alone like above
            Log::failure("could not move " + rename.newPath + " back to " + rename.oldPath, back.error());
    }
    if (!refused.empty()) appendLog(refused, settings);
    if (leftAlone) *leftAlone = refusals;
    return moved;
}

}  // namespace Engine
