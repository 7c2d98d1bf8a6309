#include "engine/sweep.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "describe/analyze.h"
#include "describe/clean.h"
#include "describe/context.h"
#include "describe/local.h"
#include "describe/remote.h"
#include "engine/analysis_pool.h"
#include "engine/apply.h"
#include "engine/data_lock.h"
#include "engine/scan.h"
#include "engine/storage_check.h"
#include "engine/text.h"
#include "engine/today.h"
#include "platform/secret_store.h"

namespace Engine {
namespace {

constexpr std::string_view needsNameStatus = "needs a name from you (not enough to describe)";

// The dotted extension of a name: "." and its extension, or empty.
std::string dottedExt(const std::string& name) {
    const std::string e = ext(name);
    return e.empty() ? std::string() : "." + e;
}

// The creation date of the file as the file system reports it now; now when unreadable.
TimePoint createdNow(const std::string& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) == 0) {
        const auto& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(t.tv_sec) +
                                                                         std::chrono::nanoseconds(t.tv_nsec)));
    }
    return Clock::now();
}

// Equal descriptions in one folder get " 1", " 2", ... in the order of their creation dates.
void numberEqualDescriptions(SweepPlan& plan) {
    std::vector<PlanEntry>& entries = plan.entries;
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!plan.groups[i].empty()) groups[plan.groups[i]].push_back(i);
    for (auto& [group, indices] : groups) {
        if (indices.size() < 2) continue;
        std::vector<std::pair<TimePoint, std::size_t>> dated;
        dated.reserve(indices.size());
        for (std::size_t i : indices) dated.emplace_back(createdNow(entries[i].path), i);
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < dated.size(); ++k) {
            PlanEntry& e = entries[dated[k].second];
            const std::string extension = ext(e.newName);
            e.newName = base(e.newName) + " " + std::to_string(k + 1) + (extension.empty() ? "" : "." + extension);
        }
    }
}

}  // namespace

SweepPlan makePlan(const Settings& settings, TimePoint since, const std::string& key, const Progress& progress,
                   unsigned workers) {
    ScanResult scanned = scan(settings, since);
    SweepPlan plan;
    plan.candidates = static_cast<std::int64_t>(scanned.cands.size());
    plan.tooNew = scanned.tooNew;

    // Path order by Unicode scalar values of the composed form: UTF-8 bytes sort the same way.
    std::vector<std::pair<std::string, Candidate>> ordered;
    ordered.reserve(scanned.cands.size());
    for (auto& c : scanned.cands) ordered.emplace_back(nfc(c.path), std::move(c));
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> toAnalyse;
    std::vector<FileId> found;
    for (const auto& [sortKey, c] : ordered)
        if (c.generic) {
            toAnalyse.push_back(c.path);
            found.push_back(c.id);
        }
    AnalysisPool pool(toAnalyse, found, workers);

    std::size_t analysed = 0;
    for (const auto& [sortKey, c] : ordered) {
        // Spaces at the end of a name belong to neither its base nor its extension.
        const std::string trimmed = withoutTrailingSpaces(c.name);
        const std::string extension = dottedExt(trimmed);
        if (!c.generic) {
            // A name of the user's that cleans to nothing ("***.bin") is kept as it is rather
            // than replaced by the stamp alone.
            const std::string own = base(trimmed);
            if (settings.addDate && !clean(own).empty()) {
                plan.entries.push_back({c.path, settings.compose(c.date, own, extension), c.id, c.folderId});
                plan.groups.emplace_back();
            }
            continue;
        }
        if (stopRequested()) break;  // what is planned so far is still carried out
        if (progress) progress(analysed, toAnalyse.size(), c.path);
        const Info info = pool.take(analysed++);
        std::optional<std::string> description = describeLocal(info, settings);
        if (!key.empty() && !isPrivatePhoto(info)) {
            // The picture is read again for the request: only if it is still the file found.
            RemoteOptions remoteOptions;
            remoteOptions.expected = c.id;
            if (auto remote = describeAI(info, context(c.path, settings), key, remoteOptions))
                description = std::move(remote);
        }
        if (!description) {
            plan.needs.push_back(c.path);
            continue;
        }
        const std::string name = settings.compose(c.date, *description, extension);
        plan.entries.push_back({c.path, name, c.id, c.folderId});
        plan.groups.push_back(parentPath(c.path) + "|" + lower(name));
    }
    if (progress && !toAnalyse.empty()) progress(analysed, toAnalyse.size(), "");
    numberEqualDescriptions(plan);
    return plan;
}

std::string sweepMessage(const SweepResult& r, std::int64_t tooNew) {
    std::string m;
    if (r.candidates > 0) m = "Renamed " + std::to_string(r.renamed) + " file" + (r.renamed == 1 ? "" : "s") + ".";
    else m = "Nothing new to rename.";
    if (r.skipped > 0) m += " " + std::to_string(r.skipped) + " skipped for safety.";
    if (r.needs > 0) m += " " + std::to_string(r.needs) + " need a name from you.";
    if (r.candidates == 0 && tooNew > 0) m += " " + std::to_string(tooNew) + " too new, next time.";
    return m;
}

LogRow needsNameRow(const std::string& path) {
    return LogRow{std::string(needsNameStatus), path, "", lastPathComponent(path), "", today()};
}

SweepResult sweep(const Settings& settings, const Progress& progress, unsigned workers,
                  const std::function<void()>& waiting) {
    // Held from before the state is read until it is written back: a sweep that had to wait
    // plans from what the one before it left, not from the same state.
    const DataLock lock(DataLock::Mode::wait, waiting);
    if (!lock.held()) return SweepResult{.message = std::string(alreadyRunning)};
    const SweepState state = SweepState::load();
    const TimePoint since = lookBack(state);
    const std::string key = settings.useAI ? Keychain::load() : std::string();
    const SweepPlan plan = makePlan(settings, since, key, progress, workers);

    // apply() logs each row as its file is handled; the rows of files that need a name follow.
    const std::vector<LogRow> rows = apply(plan.entries, settings, today());
    std::vector<LogRow> needRows;
    for (const auto& path : plan.needs) needRows.push_back(needsNameRow(path));
    if (!needRows.empty()) appendLog(needRows, settings);

    SweepResult result;
    result.candidates = plan.candidates;
    result.needs = static_cast<std::int64_t>(plan.needs.size());
    std::set<std::string> seen(state.seen.begin(), state.seen.end());
    for (const auto& row : rows) {
        if (row.status == "renamed") ++result.renamed;
        const bool skippedRow = row.status.starts_with("skipped");
        if (skippedRow || row.status.starts_with("FAILED") || row.status == "CHECK") ++result.skipped;
        if (skippedRow) seen.insert(row.oldPath);
    }
    seen.insert(plan.needs.begin(), plan.needs.end());
    result.message = sweepMessage(result, plan.tooNew);
    if (const auto problem = storageProblem(settings)) result.message = *problem + " " + result.message;

    SweepState next;
    next.seen.assign(seen.begin(), seen.end());
    next.lastRun = Iso8601::format(Clock::now());
    next.lastResult = result.message;
    next.save();
    return result;
}

std::vector<LogRow> preview(const Settings& settings, const Progress& progress) {
    const SweepState state = SweepState::load();
    const std::string key = settings.useAI ? Keychain::load() : std::string();
    const SweepPlan plan = makePlan(settings, lookBack(state), key, progress);
    std::vector<LogRow> rows = applyDryRun(plan.entries, settings, today());
    for (const auto& path : plan.needs) rows.push_back(needsNameRow(path));
    return rows;
}

}  // namespace Engine
