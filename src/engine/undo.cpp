#include "engine/undo.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/log.h"
#include "engine/apply.h"
#include "engine/data_lock.h"
#include "engine/journal.h"
#include "engine/move.h"
#include "engine/rename_log.h"
#include "engine/renamed_files.h"

namespace Engine {

int undo(const std::string& date, const Settings& settings, std::stop_token stop, std::size_t* unreadable) {
    const DataLock lock(DataLock::Mode::wait, {}, stop);
    if (!lock.held()) return 0;
    resolveJournal(settings);
    // Only the day's renames are kept while the log is read, not the whole log.
    std::vector<std::pair<std::string, std::string>> renames;  // new path, old path
    if (!forEachLogRow(
            settings,
            [&](const LogRowView& row) {
                if (row.status.outcome == Outcome::renamed && row.runDate == date)
                    renames.emplace_back(std::string(row.newPath), std::string(row.oldPath));
            },
            unreadable))
        return 0;
    const auto identities = renamedOn(date);
    // Each row's place among the day's rows to its new path, in log order: the identities
    // are recorded in that order.
    std::vector<std::size_t> nths;
    nths.reserve(renames.size());
    {
        std::unordered_map<std::string, std::size_t> taken;  // rows seen so far per new path
        for (const auto& rename : renames) nths.push_back(taken[rename.first]++);
    }
    // Newest first, so a file renamed twice that day (A to B, then B to C) walks back through
    // B to A, and a path freed by one rename and taken by the next is free again when the
    // earlier rename is undone.
    std::unordered_set<std::string> movedTo;  // old paths files were moved back to here
    int moved = 0;
    for (std::size_t i = renames.size(); i-- > 0;) {
        const auto& [newPath, oldPath] = renames[i];
        const std::size_t nth = nths[i];
        if (!exists(newPath) || exists(oldPath)) continue;
        // Only the file the sweep moved goes back, not one saved at its new name since.
        if (const auto ids = identities.find(newPath);
            ids != identities.end() && nth < ids->second.size() && fileIdentity(newPath) != ids->second[nth])
            continue;
        moveStage(MoveStage::beforeMove, newPath, oldPath);
        const auto back = moveNoReplace(newPath, oldPath);
        if (back) {
            // A file moved back a second step is counted once.
            if (movedTo.erase(newPath) == 0) ++moved;
            movedTo.insert(oldPath);
        } else if (back.error() != std::errc::file_exists)  // taken meanwhile: left alone like above
            Log::failure("could not move " + newPath + " back to " + oldPath, back.error());
    }
    return moved;
}

}  // namespace Engine
