#include "engine/undo.h"

#include <utility>
#include <vector>

#include "engine/apply.h"
#include "engine/data_lock.h"
#include "engine/journal.h"
#include "engine/move.h"
#include "engine/rename_log.h"

namespace Engine {

int undo(const std::string& date, const Settings& settings) {
    const DataLock lock(DataLock::Mode::wait);
    if (!lock.held()) return 0;
    resolveJournal(settings);
    // Only the day's renames are kept while the log is read, not the whole log.
    std::vector<std::pair<std::string, std::string>> renames;  // new path, old path
    if (!forEachLogRow(settings, [&](const LogRowView& row) {
            if (row.status == Status::renamed && row.runDate == date)
                renames.emplace_back(std::string(row.newPath), std::string(row.oldPath));
        }))
        return 0;
    int moved = 0;
    for (const auto& [newPath, oldPath] : renames) {
        if (!exists(newPath) || exists(oldPath)) continue;
        moveStage(MoveStage::beforeMove, newPath, oldPath);
        if (moveNoReplace(newPath, oldPath) == 0) ++moved;
    }
    return moved;
}

}  // namespace Engine
