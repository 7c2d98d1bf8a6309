#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "app/notices.h"
#include "base/paths.h"
#include "describe/models/model_store.h"
#include "engine/history.h"
#include "engine/journal.h"
#include "engine/rename_log.h"
#include "engine/scan.h"
#include "engine/schedule.h"
#include "engine/storage_check.h"
#include "engine/sweep.h"
#include "settings/date_style.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"

using nlohmann::json;

namespace Cli {
namespace {

json timeOrNull(const std::optional<TimePoint>& t) { return t ? json(Iso8601::format(*t)) : json(nullptr); }

// A time as the rest of Quillory speaks it: local, "Thursday 5 November 2026, 12:00".
std::string localTime(TimePoint t) { return formatDate(t, "EEEE d MMMM yyyy, HH:mm"); }

}  // namespace

int status(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return onlyJson(io, "status", *read.unexpected);
    const Settings settings = Settings::load();
    Engine::setModelsFolder(settings.modelsFolder);
    // A data folder or log that cannot be used is told apart from the last sweep, which is
    // still the last one that ran; a pending rename then stays pending for a later command.
    if (!tellAboutStorage(settings, io, "A sweep cannot run until it is fixed.")) Engine::resolveJournal(settings);
    tellAboutFolders(settings, io);
    const SweepState state = SweepState::load();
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
    io.out << "Last sweep: " << (lastRun ? localTime(*lastRun) : "never") << "\n";
    io.out << "Last result: " << state.lastResult.value_or("none") << "\n";
    io.out << "Next sweep: " << (next ? localTime(*next) : "none scheduled") << "\n";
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
