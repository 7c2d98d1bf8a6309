// The sweep's one-sentence summary, apart from the sweep itself: the command line's preview
// says it too and links no analysis.
#include "engine/sweep.h"

namespace Engine {

std::string sweepMessage(const SweepResult& r, std::int64_t tooNew) {
    std::string m;
    if (r.candidates > 0)
        m = "Renamed " + std::to_string(r.renamed) + " file" + (r.renamed == 1 ? "" : "s") + ".";
    else
        m = "Nothing new to rename.";
    if (r.skipped > 0) m += " " + std::to_string(r.skipped) + " skipped for safety.";
    if (r.needs > 0) m += " " + std::to_string(r.needs) + " need a name from you.";
    if (r.candidates == 0 && tooNew > 0) m += " " + std::to_string(tooNew) + " too new, next time.";
    return m;
}

std::string previewMessage(const std::vector<LogRow>& rows, const PreviewCounts& counts) {
    // Counted as the sweep counts its rows; the rows of files that need a name are the needs.
    SweepResult r;
    r.candidates = counts.candidates;
    for (const auto& row : rows) {
        const Outcome outcome = row.status.outcome();
        if (outcome == Outcome::renamed) ++r.renamed;
        if (outcome == Outcome::skipped || outcome == Outcome::failed || outcome == Outcome::check) ++r.skipped;
        if (outcome == Outcome::needsName) ++r.needs;
    }
    return sweepMessage(r, counts.tooNew);
}

}  // namespace Engine
