#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "base/paths.h"
#include "describe/model_store.h"
#include "engine/history.h"
#include "engine/journal.h"
#include "engine/rename_log.h"
#include "engine/scan.h"
#include "engine/schedule.h"
#include "engine/storage_check.h"
#include "engine/sweep.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"

using nlohmann::json;

namespace Cli {
namespace {

json timeOrNull(const std::optional<TimePoint>& t) { return t ? json(Iso8601::format(*t)) : json(nullptr); }

}  // namespace

int status(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected)
        return usage(io, isOptionName(*read.unexpected) ? "status: unexpected argument '" + *read.unexpected + "'"
                                                        : "status: unexpected argument (the only option is --json)");
    const Settings settings = Settings::load();
    Engine::setModelsFolder(settings.modelsFolder);
    Engine::resolveJournal(settings);
    SweepState state = SweepState::load();
    // A data folder or log that cannot be used is the news, whatever the last sweep said.
    if (auto problem = Engine::storageProblem(settings)) state.lastResult = std::move(problem);
    // A lastRun in another form counts as no time at all.
    const auto lastRun = state.lastRun ? Iso8601::parse(*state.lastRun) : std::nullopt;
    const auto next = Engine::nextScheduled(settings.schedule, Clock::now());
    const auto lists = Engine::readLists(settings, Paths::home());
    if (lists.unreadable > 0) io.err << Engine::unreadableRowsNotice(lists.unreadable) << "\n";
    const auto waiting = Engine::countCandidates(settings, Engine::lookBack(state)).candidates;

    if (read.json) {
        json needs = json::array(), review = json::array();
        for (const auto& n : lists.needs) needs.push_back({{"name", n.name}, {"path", n.path}, {"folder", n.folder}});
        for (const auto& r : lists.review) review.push_back({{"name", r.name}, {"path", r.path}, {"reason", r.reason}});
        json j = {{"lastRun", timeOrNull(lastRun)},
                  {"lastResult", orNull(state.lastResult)},
                  {"nextSweep", timeOrNull(next)},
                  {"waiting", waiting},
                  {"needs", needs},
                  {"review", review}};
        writeJson(io.out, j);
        return ok;
    }
    io.out << "Last sweep: " << (lastRun ? Iso8601::format(*lastRun) : "never") << "\n";
    io.out << "Last result: " << state.lastResult.value_or("none") << "\n";
    io.out << "Next sweep: " << (next ? Iso8601::format(*next) : "none scheduled") << "\n";
    io.out << "Waiting: " << waiting << "\n";
    io.out << "Need a name: " << lists.needs.size() << "\n";
    for (const auto& n : lists.needs) io.out << "  " << n.path << "\n";
    io.out << "To review: " << lists.review.size() << "\n";
    for (const auto& r : lists.review) io.out << "  " << r.path << " (" << r.reason << ")\n";
    if (const auto& photo = Engine::photoLabelModel(); !Engine::findHubModel(photo))
        io.out << "Photo labels: the better classifier is not installed; \"quillory models fetch\" downloads it ("
               << Engine::megabytes(photo.size) << " MB).\n";
    return ok;
}

}  // namespace Cli
