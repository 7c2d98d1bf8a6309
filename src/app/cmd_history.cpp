#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "app/notices.h"
#include "base/paths.h"
#include "engine/history.h"
#include "engine/journal.h"
#include "settings/settings.h"

using nlohmann::json;

namespace Cli {

int history(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return onlyJson(io, "history", *read.unexpected);
    const Settings settings = Settings::load();
    Engine::resolveJournal(settings);
    const auto lists = Engine::readLists(settings, Paths::home());
    if (lists.unreadable > 0) io.err << Engine::unreadableRowsNotice(lists.unreadable) << "\n";
    if (read.json) {
        json list = json::array();
        for (const auto& s : lists.sweeps) {
            json items = json::array();
            for (const auto& i : s.items) items.push_back({{"old", i.old}, {"new", i.newName}, {"path", i.path}});
            list.push_back({{"date", s.date},
                            {"renamed", s.renamed},
                            {"skipped", s.skipped},
                            {"needs", s.needs},
                            {"items", items}});
        }
        writeJson(io.out, list);
        return ok;
    }
    // As the panel's History says it.
    if (lists.sweeps.empty()) io.out << "No sweeps yet\n";
    for (const auto& s : lists.sweeps) {
        io.out << (s.date.empty() ? "(no date)" : s.date) << "  renamed " << s.renamed << ", skipped " << s.skipped
               << ", need a name " << s.needs << "\n";
        for (const auto& i : s.items) io.out << "  " << i.old << " -> " << i.newName << "\n";
    }
    return ok;
}

}  // namespace Cli
