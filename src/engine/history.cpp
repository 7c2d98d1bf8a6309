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

std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
    if (what.empty()) return s;
    for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
        s.replace(pos, what.size(), with);
    return s;
}

}  // namespace

std::string abbreviateHome(const std::string& path, const std::string& home) { return replaceAll(path, home, "~"); }

LogLists buildLists(const std::vector<LogRow>& rows, const std::string& home) {
    std::unordered_map<std::string, Sweep> byDate;
    std::vector<std::string> order;
    LogLists lists;
    for (const auto& row : rows) {
        auto [it, isNew] = byDate.try_emplace(row.runDate);
        if (isNew) {
            it->second.date = row.runDate;
            order.push_back(row.runDate);
        }
        Sweep& sweep = it->second;
        const bool needs = row.status.starts_with("needs");
        const bool skipped = row.status.starts_with("skipped");
        if (row.status == "renamed") {
            ++sweep.renamed;
            sweep.items.push_back({row.oldName, row.newName, row.newPath});
            // Only the last items are shown; drop older ones now and then, not on every row.
            if (sweep.items.size() >= 2 * maxItems)
                sweep.items.erase(sweep.items.begin(), sweep.items.end() - maxItems);
        } else if (skipped) {
            ++sweep.skipped;
        } else if (needs) {
            ++sweep.needs;
        }
        if (needs && !isDated(row.oldName) && exists(row.oldPath))
            lists.needs.push_back({row.oldName, row.oldPath, abbreviateHome(parentPath(row.oldPath), home)});
        if (skipped && exists(row.oldPath))
            lists.review.push_back({row.oldName, row.oldPath, replaceAll(row.status, "skipped: ", "")});
    }
    const std::size_t shown = std::min(order.size(), maxSweeps);
    lists.sweeps.reserve(shown);
    for (std::size_t k = 0; k < shown; ++k) {
        Sweep& sweep = byDate[order[order.size() - 1 - k]];
        if (sweep.items.size() > maxItems) sweep.items.erase(sweep.items.begin(), sweep.items.end() - maxItems);
        lists.sweeps.push_back(std::move(sweep));
    }
    return lists;
}

}  // namespace Engine
