#include "engine/preview.h"

#include <algorithm>
#include <future>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "base/text.h"
#include "base/threads.h"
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
    if (!namedPlanDates(c, settings)) return;
    // Spaces at the end of a name belong to neither its base nor its extension.
    const std::string trimmed = withoutTrailingSpaces(c.name);
    const std::string own = base(trimmed);
    dateCandidate(c, settings.dateSource);
    plan.entries.push_back({c.path, settings.compose(*c.date, own, dottedExt(trimmed)), c.id, c.folderId});
    plan.groups.emplace_back();
}

LogRow needsNameRow(const std::string& path) {
    return LogRow{RowStatus::needsName(), path, "", lastPathComponent(path), "", today()};
}

namespace {

// How far the planning thread of a preview stands back.
constexpr int planningNice = 5;

// The plan and every check of its dry run but the reference check.
struct Planned {
    SweepPlan plan;
    DryRun ahead;
};

}  // namespace

std::vector<LogRow> previewOf(ScanResult scanned, const Settings& settings, const Planner& plan,
                              PreviewCounts* counts) {
    std::vector<std::string> paths;
    paths.reserve(scanned.cands.size());
    for (const auto& c : scanned.cands) paths.push_back(c.path);
    // The search of the text files decides how long a preview takes: the plan is made on a
    // thread of its own that takes the processors only when the search leaves one free, and
    // the search runs here.
    const std::thread::id caller = std::this_thread::get_id();
    auto planning = std::async(std::launch::async | std::launch::deferred, [&] {
        if (std::this_thread::get_id() != caller) yieldProcessors(planningNice);
        Planned p{plan(std::move(scanned)), {}};
        p.ahead = checkedAhead(p.plan.entries, today());
        return p;
    });
    const std::vector<std::optional<std::string>> found = referringFiles(paths, settings);
    Planned planned = planning.get();
    if (counts) *counts = {planned.plan.candidates, planned.plan.tooNew};

    std::unordered_map<std::string_view, std::size_t> indexOf;
    for (std::size_t i = 0; i < paths.size(); ++i) indexOf.emplace(paths[i], i);
    std::vector<std::optional<std::string>> referrers;
    referrers.reserve(planned.plan.entries.size());
    for (const auto& e : planned.plan.entries) {
        const auto it = indexOf.find(e.path);
        referrers.push_back(it == indexOf.end() ? std::nullopt : found[it->second]);
    }
    std::vector<LogRow> rows = withReferrers(std::move(planned.ahead), referrers);
    for (const auto& path : planned.plan.needs) rows.push_back(needsNameRow(path));
    return rows;
}

std::optional<std::vector<LogRow>> previewWithoutAnalysis(const Settings& settings, PreviewCounts* counts) {
    // Every candidate has a name the user chose, or the preview is not made here: the dates
    // those names will carry are read while the walk goes on.
    ScanResult scanned = scan(settings, lookBack(SweepState::load()), Dating::ahead);
    if (std::any_of(scanned.cands.begin(), scanned.cands.end(), [](const Candidate& c) { return c.generic; }))
        return std::nullopt;
    return previewOf(
        std::move(scanned), settings,
        [&settings](ScanResult s) {
            takeDatesAhead(s);
            SweepPlan plan;
            plan.candidates = static_cast<std::int64_t>(s.cands.size());
            plan.tooNew = s.tooNew;
            for (Candidate& c : inPathOrder(std::move(s.cands))) planNamed(c, settings, plan);
            return plan;
        },
        counts);
}

}  // namespace Engine
