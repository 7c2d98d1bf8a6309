#include "engine/history.h"

#include <sys/stat.h>

#include <unordered_map>

#include "engine/scan.h"
#include "engine/text.h"

namespace Engine {
namespace {

constexpr std::size_t maxSweeps = 12;
constexpr std::size_t maxItems = 40;

bool exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

LogLists buildLists(const std::vector<LogRow>& rows, const std::string& home) {
    // Each day's renames are kept as row numbers; only the shown ones become items.
    struct Day {
        Sweep sweep;
        std::vector<std::size_t> renamedRows;
    };
    std::unordered_map<std::string, Day> byDate;
    std::vector<std::string> order;
    LogLists lists;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LogRow& row = rows[i];
        auto [it, isNew] = byDate.try_emplace(row.runDate);
        if (isNew) {
            it->second.sweep.date = row.runDate;
            order.push_back(row.runDate);
        }
        Day& day = it->second;
        const bool needs = row.status.starts_with("needs");
        const bool skipped = row.status.starts_with("skipped");
        if (row.status == "renamed") {
            ++day.sweep.renamed;
            day.renamedRows.push_back(i);
            // Only the last ones are shown; drop older ones now and then, not on every row.
            if (day.renamedRows.size() >= 2 * maxItems)
                day.renamedRows.erase(day.renamedRows.begin(), day.renamedRows.end() - maxItems);
        } else if (skipped) {
            ++day.sweep.skipped;
        } else if (needs) {
            ++day.sweep.needs;
        }
        if (needs && !isDated(row.oldName) && exists(row.oldPath))
            lists.needs.push_back({row.oldName, row.oldPath, abbreviateHome(parentPath(row.oldPath), home)});
        if (skipped && exists(row.oldPath))
            lists.review.push_back({row.oldName, row.oldPath, replaceLiteral(row.status, "skipped: ", "")});
    }
    const std::size_t shown = std::min(order.size(), maxSweeps);
    lists.sweeps.reserve(shown);
    for (std::size_t k = 0; k < shown; ++k) {
        Day& day = byDate[order[order.size() - 1 - k]];
        const std::size_t first = day.renamedRows.size() > maxItems ? day.renamedRows.size() - maxItems : 0;
        for (std::size_t j = first; j < day.renamedRows.size(); ++j) {
            const LogRow& row = rows[day.renamedRows[j]];
            day.sweep.items.push_back({row.oldName, row.newName, row.newPath});
        }
        lists.sweeps.push_back(std::move(day.sweep));
    }
    return lists;
}

}  // namespace Engine
