#include "engine/preview.h"

#include <algorithm>
#include <future>
#include <string_view>
#include <unordered_map>

#include "base/text.h"
#include "describe/clean.h"
#include "engine/apply.h"
#include "engine/references.h"
#include "engine/today.h"
#include "settings/sweep_state.h"

namespace Engine {

std::string dottedExt(const std::string& name) {
    const std::string e = ext(name);
    return e.empty() ? std::string() : "." + e;
}

std::vector<Candidate> inPathOrder(std::vector<Candidate> cands) {
    // UTF-8 bytes of the composed form sort as its Unicode scalar values do.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(cands.size());
    for (std::size_t i = 0; i < cands.size(); ++i) keys.emplace_back(nfc(cands[i].path), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Candidate> ordered;
    ordered.reserve(cands.size());
    for (const auto& [key, i] : keys) ordered.push_back(std::move(cands[i]));
    return ordered;
}

void planNamed(Candidate& c, const Settings& settings, SweepPlan& plan) {
    // Spaces at the end of a name belong to neither its base nor its extension.
    const std::string trimmed = withoutTrailingSpaces(c.name);
    const std::string own = base(trimmed);
    if (!settings.addDate || clean(own).empty()) return;
    dateCandidate(c, settings.dateSource);
    plan.entries.push_back({c.path, settings.compose(*c.date, own, dottedExt(trimmed)), c.id, c.folderId});
    plan.groups.emplace_back();
}

LogRow needsNameRow(const std::string& path) {
    return LogRow{RowStatus::needsName(), path, "", lastPathComponent(path), "", today()};
}

std::vector<LogRow> previewOf(ScanResult scanned, const Settings& settings, const Planner& plan) {
    std::vector<std::string> paths;
    paths.reserve(scanned.cands.size());
    for (const auto& c : scanned.cands) paths.push_back(c.path);
    auto searched = std::async(std::launch::async | std::launch::deferred,
                               [&paths, &settings] { return referringFiles(paths, settings); });
    const SweepPlan planned = plan(std::move(scanned));
    const std::vector<std::optional<std::string>> found = searched.get();

    std::unordered_map<std::string_view, std::size_t> indexOf;
    for (std::size_t i = 0; i < paths.size(); ++i) indexOf.emplace(paths[i], i);
    std::vector<std::optional<std::string>> referrers;
    referrers.reserve(planned.entries.size());
    for (const auto& e : planned.entries) {
        const auto it = indexOf.find(e.path);
        referrers.push_back(it == indexOf.end() ? std::nullopt : found[it->second]);
    }
    std::vector<LogRow> rows = applyDryRun(planned.entries, today(), std::move(referrers));
    for (const auto& path : planned.needs) rows.push_back(needsNameRow(path));
    return rows;
}

std::optional<std::vector<LogRow>> previewWithoutAnalysis(const Settings& settings) {
    ScanResult scanned = scan(settings, lookBack(SweepState::load()), Dating::later);
    if (std::any_of(scanned.cands.begin(), scanned.cands.end(), [](const Candidate& c) { return c.generic; }))
        return std::nullopt;
    return previewOf(std::move(scanned), settings, [&settings](ScanResult s) {
        SweepPlan plan;
        plan.candidates = static_cast<std::int64_t>(s.cands.size());
        plan.tooNew = s.tooNew;
        for (Candidate& c : inPathOrder(std::move(s.cands))) planNamed(c, settings, plan);
        return plan;
    });
}

}  // namespace Engine
