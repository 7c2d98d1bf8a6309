#pragma once
// The preview: what a sweep would do now, with every safety check evaluated, renaming nothing
// and writing neither the log nor the state. Engine::preview (sweep.h) makes it whole,
// describing files with machine-made names; this unit holds the parts that need no file
// analysis, so that a program without the analysis libraries can preview a plan of names the
// user chose.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/rename_log.h"
#include "engine/scan.h"
#include "engine/sweep.h"
#include "settings/settings.h"

namespace Engine {

// The dotted extension of a name: "." and its extension, or empty.
std::string dottedExt(const std::string& name);

// The candidates in the order a sweep handles them: by path, compared as Unicode scalar
// values of the composed form; the order found among equal paths.
std::vector<Candidate> inPathOrder(std::vector<Candidate> cands);

// Plans a candidate whose name the user chose: with dates in names, the date and its own
// name; nothing without them, nor for a name that cleans to nothing ("***.bin"), which is
// kept as it is rather than replaced by the stamp alone.
void planNamed(Candidate& c, const Settings& settings, SweepPlan& plan);

// The preview of what `scanned` found, planned by `plan`: one row per planned file as a dry
// run of apply() gives it, then one per file needing a name. The reference check needs only
// the names the files have now, so the text files are searched for every candidate's name
// while the plan is made and its other checks are run, on a thread that stands back for the
// search; a file left out of the plan was searched for in vain, which changes no other
// file's answer.
// With `counts`, the counts of the plan are put there too.
using Planner = std::function<SweepPlan(ScanResult)>;
std::vector<LogRow> previewOf(ScanResult scanned, const Settings& settings, const Planner& plan,
                              PreviewCounts* counts = nullptr);

// The preview as Engine::preview gives it, when no candidate needs describing; empty, with
// nothing done beyond the scan, when one does.
std::optional<std::vector<LogRow>> previewWithoutAnalysis(const Settings& settings, PreviewCounts* counts = nullptr);

}  // namespace Engine
