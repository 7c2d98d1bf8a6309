#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "base/text.h"
#include "engine/rename_log.h"
#include "engine/undo.h"
#include "settings/date_style.h"
#include "settings/settings.h"

namespace Cli {

int undo(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.operands = true});
    if (read.operands.size() != 1) return usage(io, "undo: give one day as yyyy-MM-dd (for example 2026-11-05)");
    const std::string& day = read.operands.front();
    // Exactly the form the log carries, and a real day.
    if (!Engine::has(day, "^[0-9]{4}-[0-9]{2}-[0-9]{2}$") || !parseDay(day, "yyyy-MM-dd"))
        // Shown back only in the digits of a day: anything else may be a key typed in the wrong place.
        return usage(io, Engine::has(day, "^[0-9]{4}-[0-9]{2}-[0-9]{2}$")
                             ? "undo: '" + day + "' is not a day as yyyy-MM-dd"
                             : "undo: the day is not in the form yyyy-MM-dd (for example 2026-11-05)");
    const Settings settings = Settings::load();
    // Undo leaves out the rows it cannot read; how many there are is told once.
    std::size_t unreadable = 0, leftAlone = 0;
    const int moved = Engine::undo(day, settings, {}, &unreadable, &leftAlone);
    io.out << "Moved back " << moved << (moved == 1 ? " file." : " files.") << "\n";
    if (unreadable > 0) io.err << Engine::unreadableRowsNotice(unreadable) << "\n";
    // Files whose rows undo does not trust stay; their rows in the log say why.
    if (leftAlone > 0) io.err << Engine::leftAloneNotice(leftAlone) << "\n";
    return ok;
}

}  // namespace Cli
