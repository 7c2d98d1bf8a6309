#include "engine/apply.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <unordered_map>

#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "describe/text/clean.h"
#include "engine/data_lock.h"
#include "engine/exists.h"
#include "engine/journal.h"
#include "engine/move.h"
#include "engine/references.h"
#include "engine/renamed_files.h"

namespace Engine {
namespace {

constexpr std::size_t nameLimit = 240;  // bytes of UTF-8

// Moves the journal holds at once: their rows are flushed to disk together, once per group,
// before the journal is cleared for the next group.
constexpr std::size_t movesPerGroup = 64;

// True when `name` ends with "." and `extension`, ignoring letter case.
bool hasExtension(const std::string& name, const std::string& extension) {
    const std::string n = lower(name);
    const std::string e = lower(extension);
    return n.size() > e.size() && n.ends_with(e) && n[n.size() - e.size() - 1] == '.';
}

// The proposed name cleaned, with the old name's extension kept (without the spaces that may
// end the old name: they never belonged to it).
std::string finalName(const PlanEntry& entry, const std::string& oldName) {
    std::string name = clean(entry.newName);
    const std::string extension = ext(withoutTrailingSpaces(oldName));
    if (!extension.empty() && !hasExtension(name, extension)) {
        name += '.';
        name += extension;
    }
    return name;
}

}  // namespace

namespace {

// The safety checks of every entry, in order: what a rename would be refused for, or
// nothing when the entry may be moved. The rows carry the final names and paths.
struct Checked {
    std::vector<LogRow> rows;
    std::vector<bool> movable;
};

std::vector<std::optional<std::string>> searchReferrers(const std::vector<PlanEntry>& plan, const Settings& settings) {
    std::vector<std::string> paths;
    paths.reserve(plan.size());
    for (const auto& e : plan) paths.push_back(e.path);
    return referringFiles(paths, settings);
}

// Every check of an entry but the reference check, in order.
Checked checkAllButReferences(const std::vector<PlanEntry>& plan, const std::string& runDate) {
    std::unordered_map<std::string, int> proposed;
    for (const auto& e : plan) ++proposed[Paths::join(parentPath(e.path), lower(e.newName))];

    Checked out;
    out.rows.reserve(plan.size());
    out.movable.reserve(plan.size());
    for (const PlanEntry& e : plan) {
        LogRow row;
        row.oldPath = e.path;
        row.oldName = lastPathComponent(e.path);
        row.newName = finalName(e, row.oldName);
        row.newPath = Paths::join(parentPath(e.path), row.newName);
        row.runDate = runDate;
        if (!exists(e.path))
            row.status = RowStatus::skipped(Skip::notFound);
        else if (row.newName.size() > nameLimit || row.newPath.size() >= PATH_MAX)
            row.status = RowStatus::skipped(Skip::tooLong);  // a path the system cannot take would fail every sweep
        else if (proposed[Paths::join(parentPath(e.path), lower(e.newName))] > 1)
            row.status = RowStatus::skipped(Skip::sameName);
        else if (row.newPath != e.path && exists(row.newPath))
            row.status = RowStatus::skipped(Skip::taken);
        out.movable.push_back(row.status.empty());
        out.rows.push_back(std::move(row));
    }
    return out;
}

// The reference check, the last of an entry's checks: `referrers[i]` is the referring text
// file of plan[i], if any.
void checkReferences(Checked& checked, const std::vector<std::optional<std::string>>& referrers) {
    const std::string home = Paths::home();
    for (std::size_t i = 0; i < checked.rows.size(); ++i)
        if (checked.movable[i] && i < referrers.size() && referrers[i]) {
            checked.rows[i].status =
                RowStatus::skipped(std::string(Skip::referencedBy) + abbreviateHome(*referrers[i], home));
            checked.movable[i] = false;
        }
}

Checked check(const std::vector<PlanEntry>& plan, const std::vector<std::optional<std::string>>& referrers,
              const std::string& runDate) {
    Checked out = checkAllButReferences(plan, runDate);
    checkReferences(out, referrers);
    return out;
}

}  // namespace

std::vector<LogRow> applyDryRun(const std::vector<PlanEntry>& plan, const Settings& settings,
                                const std::string& runDate) {
    return applyDryRun(plan, runDate, searchReferrers(plan, settings));
}

std::vector<LogRow> applyDryRun(const std::vector<PlanEntry>& plan, const std::string& runDate,
                                std::vector<std::optional<std::string>> referrers) {
    return withReferrers(checkedAhead(plan, runDate), referrers);
}

DryRun checkedAhead(const std::vector<PlanEntry>& plan, const std::string& runDate) {
    Checked checked = checkAllButReferences(plan, runDate);
    for (std::size_t i = 0; i < checked.rows.size(); ++i)
        if (checked.movable[i]) checked.rows[i].status = RowStatus::renamed();
    return DryRun{std::move(checked.rows), std::move(checked.movable)};
}

std::vector<LogRow> withReferrers(DryRun ahead, const std::vector<std::optional<std::string>>& referrers) {
    Checked checked{std::move(ahead.rows), std::move(ahead.passed)};
    checkReferences(checked, referrers);
    return std::move(checked.rows);
}

std::vector<LogRow> apply(const std::vector<PlanEntry>& plan, const Settings& settings, const std::string& runDate,
                          std::stop_token stop) {
    const DataLock lock(DataLock::Mode::wait, {}, stop);
    if (!lock.held()) return {};  // stopped while waiting: nothing reached
    resolveJournal(settings);
    Checked checked = check(plan, searchReferrers(plan, settings), runDate);

    const std::string logPath = settings.logURL();
    std::optional<MoveJournal> journal;
    // Why the log could not take a row, once it could not: from then on no file is moved, as
    // its rename might go unrecorded.
    std::error_code logError;
    const auto logged = [&](const Result<void>& appended) {
        if (appended || logError) return;
        logError = appended.error();
        Log::failure("could not write to the rename log " + logPath + "; no further file is renamed", logError);
    };
    // The moves the journal holds: the movable entries before `groupEnd`, recorded with the
    // outcome `groupRecorded` and the identities of their files (by plan index); `unsettled`
    // while their rows may not all be on disk yet.
    std::size_t groupEnd = 0;
    Result<void> groupRecorded;
    std::unordered_map<std::size_t, std::optional<FileIdentity>> identities;
    bool unsettled = false;
    // The rows of the group's moves, and their record lines, go to disk before the journal
    // that covers the moves is cleared; a log that cannot be flushed keeps it.
    const auto settle = [&] {
        if (!unsettled) return;
        unsettled = false;
        const Result<void> synced = syncLog(settings);
        syncRenamed();
        if (!synced) {
            Log::failure("could not flush the rename log " + logPath + " to disk; no further file is renamed",
                         synced.error());
            if (!logError) logError = synced.error();
            journal->keep(synced.error());  // the next command that touches the log flushes the rows
        } else {
            journal->clear();
        }
    };
    std::vector<LogRow> rows;
    rows.reserve(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // A stop request ends the run between two files, never inside one.
        if (stop.stop_requested()) break;
        LogRow& row = checked.rows[i];
        if (!checked.movable[i]) {
            logged(appendLogReporting({row}, settings));
            rows.push_back(std::move(row));
            continue;
        }

        // A move is made only once the journal holds it, so it cannot go unrecorded. The
        // journal takes the next movable entries together, flushed once for them all.
        if (!journal) {
            // A log that cannot be opened for writing (read-only, say) shows before any move.
            if (!logError) logged(appendLogReporting({}, settings));
            journal.emplace(settings);
        }
        if (i >= groupEnd && !logError) {
            settle();
            std::vector<PendingMove> group;
            identities.clear();
            std::size_t j = i;
            for (; j < plan.size() && group.size() < movesPerGroup; ++j)
                if (checked.movable[j]) {
                    PendingMove& pending = group.emplace_back(PendingMove{checked.rows[j], std::nullopt});
                    pending.row.status = RowStatus::renamed();
                    pending.identity = identities[j] = fileIdentity(plan[j].path);  // a move keeps it
                }
            groupEnd = j;
            groupRecorded = logError ? Result<void>(logError) : journal->record(group, logPath);
            unsettled = static_cast<bool>(groupRecorded);
        }
        const Result<void> recorded = logError ? Result<void>(logError) : groupRecorded;
        if (!recorded) {
            row.status = RowStatus::failed(recorded.error().message());  // left under its old name
            logged(appendLogReporting({row}, settings));
            rows.push_back(std::move(row));
            continue;
        }
        const std::optional<FileIdentity>& identity = identities[i];
        moveStage(MoveStage::beforeMove, row.oldPath, row.newPath);
        const auto moved = moveScanned(row.oldPath, row.newPath, plan[i].id, plan[i].folderId);
        moveStage(MoveStage::afterMove, row.oldPath, row.newPath);
        if (moved)
            row.status = exists(row.newPath) && !exists(row.oldPath) ? RowStatus::renamed() : RowStatus::check();
        else if (moved.error() == std::errc::file_exists && row.newPath != row.oldPath)
            row.status = RowStatus::skipped(Skip::taken);  // appeared after the check: left untouched
        else
            row.status = RowStatus::failed(moved.error().message());
        const auto appended = appendLogReporting({row}, settings);
        if (row.status.outcome() == Outcome::renamed && appended)
            recordRenamed(runDate, row.oldPath, row.newPath, identity);
        moveStage(MoveStage::afterRow, row.oldPath, row.newPath);
        logged(appended);
        if (!appended && moved)
            journal->keep(appended.error());  // the next command that touches the log writes the row
        rows.push_back(std::move(row));
    }
    if (unsettled) settle();
    return rows;
}

}  // namespace Engine
