#include "engine/undo.h"

#include <unordered_map>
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

int undo(const std::string& date, const Settings& settings, std::stop_token stop) {
    const DataLock lock(DataLock::Mode::wait, {}, stop);
    if (!lock.held()) return 0;
    resolveJournal(settings);
    // Only the day's renames are kept while the log is read, not the whole log.
    std::vector<std::pair<std::string, std::string>> renames;  // new path, old path
    if (!forEachLogRow(settings, [&](const LogRowView& row) {
            if (row.status.outcome == Outcome::renamed && row.runDate == date)
                renames.emplace_back(std::string(row.newPath), std::string(row.oldPath));
        }))
        return 0;
    const auto identities = renamedOn(date);
    std::unordered_map<std::string, std::size_t> taken;  // rows seen so far per new path
    int moved = 0;
    for (const auto& [newPath, oldPath] : renames) {
        const std::size_t nth = taken[newPath]++;
        if (!exists(newPath) || exists(oldPath)) continue;
        // Only the file the sweep moved goes back, not one saved at its new name since.
        if (const auto ids = identities.find(newPath);
            ids != identities.end() && nth < ids->second.size() && fileIdentity(newPath) != ids->second[nth])
            continue;
        moveStage(MoveStage::beforeMove, newPath, oldPath);
        const auto back = moveNoReplace(newPath, oldPath);
        if (back)
            ++moved;
        else if (back.error() != std::errc::file_exists)  // taken meanwhile: left alone like above
            Log::failure("could not move " + newPath + " back to " + oldPath, back.error());
    }
    return moved;
}

}  // namespace Engine
