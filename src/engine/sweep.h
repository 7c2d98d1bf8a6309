#pragma once
// One whole run of the job: find the new files, decide their names, rename them safely,
// record every outcome and say in one sentence what happened.
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "describe/remote_pool.h"
#include "engine/apply.h"
#include "engine/rename_log.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"

struct SweepResult {
    std::int64_t renamed = 0;
    std::int64_t skipped = 0;
    std::int64_t needs = 0;
    std::int64_t candidates = 0;
    std::string message;
    // False when the sweep did not run because its data folder or log cannot be used: it
    // touched no file and wrote no state, and `message` says why (storage_check.h).
    bool ran = true;

    bool operator==(const SweepResult&) const = default;
};

namespace Engine {

// What a sweep decides before it touches anything.
struct SweepPlan {
    std::vector<PlanEntry> entries;   // in path order, equal descriptions numbered
    std::vector<std::string> groups;  // per entry: numbering group, empty for names the user chose
    std::vector<std::string> needs;   // files that need a name from the user, in path order
    std::int64_t candidates = 0;
    std::int64_t tooNew = 0;
};

// Reports analysis progress: files analysed so far, how many will be, the current file.
using Progress = std::function<void(std::size_t done, std::size_t total, const std::string& path)>;

// The look-back time: the state's last run (or now when it is absent or malformed) less 72 hours.
TimePoint lookBack(const SweepState& state);

// Scans, describes and numbers: everything a sweep decides, renaming nothing. `key` is the
// remote service's key, empty for descriptions made on this computer only. Local analysis
// runs in `workers` worker processes (0: one per core), and up to `remoteInFlight` remote
// requests are out at once; the outcome depends on neither number. A file whose analysis
// crashes, hangs or runs out of memory needs a name. A stop requested through `stop` ends
// planning soon, also while remote answers are awaited: the plan then holds the files
// before the first one not fully described, as one file after another would have left it.
SweepPlan makePlan(const Settings& settings, TimePoint since, const std::string& key, const Progress& progress = {},
                   unsigned workers = 0, unsigned remoteInFlight = defaultRemoteInFlight, std::stop_token stop = {});

// The one-sentence summary of a sweep.
std::string sweepMessage(const SweepResult& counts, std::int64_t tooNew);

// The row of a file that needs a name from the user, dated today.
LogRow needsNameRow(const std::string& path);

// What a sweep says when it was stopped while another sweep of the same data directory ran.
inline constexpr std::string_view alreadyRunning = "A sweep is already running.";

// A whole sweep: plan, apply, log, remember. Never fails; one whose data folder or rename log
// cannot be used (storageProblem) does not start: it renames nothing, leaves the state as it
// was (so its last sweep is still the last one that ran) and says why, with `ran` false.
// One sweep at a time per data
// directory, across processes: the sweep holds the data directory's lock (data_lock.h) for
// its whole run. While another sweep holds it, this one waits (calling `waiting` once) and
// then sweeps what is left; stopped while it waits (through `stop`), it does nothing, writes
// no state and says alreadyRunning. A stop requested later ends planning and renaming as
// makePlan and apply describe; what was done is logged and remembered.
SweepResult sweep(const Settings& settings, const Progress& progress = {}, unsigned workers = 0,
                  const std::function<void()>& waiting = {}, std::stop_token stop = {});

// What a preview found besides its rows: the counts a sweep's sentence needs beyond them.
struct PreviewCounts {
    std::int64_t candidates = 0;
    std::int64_t tooNew = 0;
};

// What a sweep would do now, with every safety check evaluated, without renaming anything or
// writing the log or the state: one row per planned file, then one per file needing a name.
// With `counts`, the scan's counts are put there too.
std::vector<LogRow> preview(const Settings& settings, const Progress& progress = {}, std::stop_token stop = {},
                            PreviewCounts* counts = nullptr);

// The sentence the sweep that `rows` and `counts` preview would say.
std::string previewMessage(const std::vector<LogRow>& rows, const PreviewCounts& counts);

}  // namespace Engine
