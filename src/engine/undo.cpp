#include "engine/undo.h"

#include "engine/apply.h"
#include "engine/journal.h"
#include "engine/move.h"
#include "engine/rename_log.h"

namespace Engine {

int undo(const std::string& date, const Settings& settings) {
    resolveJournal(settings);
    int moved = 0;
    for (const auto& row : readLog(settings)) {
        if (row.status != Status::renamed || row.runDate != date) continue;
        if (!exists(row.newPath) || exists(row.oldPath)) continue;
        moveStage(MoveStage::beforeMove, row.newPath, row.oldPath);
        if (moveNoReplace(row.newPath, row.oldPath) == 0) ++moved;
    }
    return moved;
}

}  // namespace Engine
