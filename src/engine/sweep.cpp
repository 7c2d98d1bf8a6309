#include "engine/sweep.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <set>

#include "base/text.h"
#include "describe/analysis_pool.h"
#include "describe/analyze.h"
#include "describe/remote.h"
#include "describe/remote_pool.h"
#include "engine/apply.h"
#include "engine/data_lock.h"
#include "engine/describe_file.h"
#include "engine/exists.h"
#include "engine/preview.h"
#include "engine/scan.h"
#include "engine/storage_check.h"
#include "engine/today.h"

namespace Engine {
namespace {

using namespace std::chrono_literals;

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

// The plan for the candidates of a scan made with Dating::later. Dates are worked out only
// for the files that get one: a file that needs a name, or a named file left alone, never has
// its content opened for a date.
SweepPlan planFor(ScanResult scanned, const Settings& settings, const std::string& key, const Progress& progress,
                  unsigned workers, unsigned remoteInFlight, std::stop_token stop) {
    SweepPlan plan;
    plan.candidates = static_cast<std::int64_t>(scanned.cands.size());
    plan.tooNew = scanned.tooNew;

    std::vector<Candidate> ordered = inPathOrder(std::move(scanned.cands));
    std::vector<std::string> toAnalyse;
    std::vector<FileId> found;
    for (const auto& c : ordered)
        if (c.generic) {
            toAnalyse.push_back(c.path);
            found.push_back(c.id);
        }
    AnalysisPool pool(toAnalyse, found, workers);

    // Remote descriptions are asked ahead, a few at a time, and taken in path order, so the
    // plan is the one that asking for one file after another would make.
    RemoteRequests remote(remoteInFlight);
    const std::size_t window = 2 * std::max(1u, remoteInFlight);  // answers asked and not yet taken
    struct Pending {
        Candidate* c;
        std::optional<std::string> description;  // the local one until the remote answer is in
        std::optional<std::future<std::optional<std::string>>> remote;
    };
    std::deque<Pending> pending;
    std::size_t asking = 0;

    const auto settle = [&](const Pending& p) {
        Candidate& c = *p.c;
        if (!c.generic) {
            planNamed(c, settings, plan);
            return;
        }
        if (!p.description) {
            plan.needs.push_back(c.path);
            return;
        }
        // Spaces at the end of a name belong to neither its base nor its extension.
        const std::string extension = dottedExt(withoutTrailingSpaces(c.name));
        // Without dates in names the date is not looked at, so the file is not opened for it.
        if (settings.addDate) dateCandidate(c, settings.dateSource);
        const std::string name = settings.compose(c.date.value_or(c.created), *p.description, extension);
        plan.entries.push_back({c.path, name, c.id, c.folderId});
        plan.groups.push_back(parentPath(c.path) + "|" + lower(name));
    };
    // Plans the files at the front whose answers are in, waiting for answers while more than
    // `outstanding` are awaited. False once a stop was requested: an answer may then have been
    // cut short, so that file and those after it are left as not reached.
    const auto takeAnswers = [&](std::size_t outstanding) {
        while (!pending.empty()) {
            Pending& p = pending.front();
            if (p.remote) {
                if (asking <= outstanding && p.remote->wait_for(0s) != std::future_status::ready) return true;
                while (p.remote->wait_for(50ms) != std::future_status::ready)
                    if (stop.stop_requested()) return false;
                if (stop.stop_requested()) return false;
                if (auto answer = p.remote->get()) p.description = std::move(answer);
                --asking;
            }
            settle(p);
            pending.pop_front();
        }
        return true;
    };

    RemoteOptions remoteOptions;
    remoteOptions.stop = [stop] { return stop.stop_requested(); };
    std::size_t analysed = 0;
    bool going = true;
    for (auto& c : ordered) {
        if (c.generic) {
            if (stop.stop_requested()) break;  // what is planned so far is still carried out
            if (progress) progress(analysed, toAnalyse.size(), c.path);
            const Info info = pool.take(analysed++);
            // The picture is read again for a remote request: only if it is still the file found.
            remoteOptions.expected = c.id;
            Descriptions d = describeFile(info, c.path, settings, key, remote, remoteOptions);
            if (d.remote) ++asking;
            pending.push_back({&c, std::move(d.local), std::move(d.remote)});
        } else {
            pending.push_back({&c, std::nullopt, std::nullopt});
        }
        if (!(going = takeAnswers(window - 1))) break;
    }
    if (going) takeAnswers(0);
    if (progress && !toAnalyse.empty()) progress(analysed, toAnalyse.size(), "");
    numberEqualDescriptions(plan);
    return plan;
}

}  // namespace

SweepPlan makePlan(const Settings& settings, TimePoint since, const std::string& key, const Progress& progress,
                   unsigned workers, unsigned remoteInFlight, std::stop_token stop) {
    return planFor(scan(settings, since, Dating::later), settings, key, progress, workers, remoteInFlight, stop);
}

SweepResult sweep(const Settings& settings, const Progress& progress, unsigned workers,
                  const std::function<void()>& waiting, std::stop_token stop) {
    // Every rename must be logged and every file set aside remembered, or none is made.
    if (auto problem = storageProblem(settings)) return SweepResult{.message = std::move(*problem), .ran = false};
    // Held from before the state is read until it is written back: a sweep that had to wait
    // plans from what the one before it left, not from the same state.
    const DataLock lock(DataLock::Mode::wait, waiting, stop);
    if (!lock.held()) return SweepResult{.message = std::string(alreadyRunning)};
    const SweepState state = SweepState::load();
    const TimePoint since = lookBack(state);
    const std::string key = remoteKey(settings);
    const SweepPlan plan = makePlan(settings, since, key, progress, workers, defaultRemoteInFlight, stop);

    // apply() logs each row as its file is handled; the rows of files that need a name follow.
    const std::vector<LogRow> rows = apply(plan.entries, settings, today(), stop);
    std::vector<LogRow> needRows;
    for (const auto& path : plan.needs) needRows.push_back(needsNameRow(path));
    if (!needRows.empty()) appendLog(needRows, settings);

    SweepResult result;
    result.candidates = plan.candidates;
    result.needs = static_cast<std::int64_t>(plan.needs.size());
    // Skipped files and files that need a name are set aside: no later sweep offers them
    // again. A file missing at the moment (gone, or its folder unreadable just then) is not:
    // the next sweep tries it again. A renamed file is set aside under its new name, with or
    // without dates in names: a described name may still look machine-made ("… screenshot.png")
    // and would otherwise be described once more by the next sweep.
    std::set<std::string> seen(state.seen.begin(), state.seen.end());
    for (const auto& row : rows) {
        const Outcome outcome = row.status.outcome();
        if (outcome == Outcome::renamed) {
            ++result.renamed;
            seen.insert(row.newPath);
        }
        const bool skippedRow = outcome == Outcome::skipped;
        if (skippedRow || outcome == Outcome::failed || outcome == Outcome::check) ++result.skipped;
        if (skippedRow && row.status.detail() != Skip::notFound) seen.insert(row.oldPath);
    }
    for (const auto& path : plan.needs)
        if (exists(path)) seen.insert(path);  // one analysed while it could not be read is tried again
    result.message = sweepMessage(result, plan.tooNew);
    if (const auto problem = storageProblem(settings)) result.message = *problem + " " + result.message;

    SweepState next;
    next.seen.assign(seen.begin(), seen.end());
    next.lastRun = Iso8601::format(Clock::now());
    next.lastResult = result.message;
    next.save();
    return result;
}

std::vector<LogRow> preview(const Settings& settings, const Progress& progress, std::stop_token stop,
                            PreviewCounts* counts) {
    const SweepState state = SweepState::load();
    const std::string key = remoteKey(settings);
    return previewOf(
        scan(settings, lookBack(state), Dating::later), settings,
        [&](ScanResult scanned) {
            return planFor(std::move(scanned), settings, key, progress, 0, defaultRemoteInFlight, stop);
        },
        counts);
}

}  // namespace Engine
