#include <algorithm>
#include <ostream>

#include "app/commands.h"
#include "settings/settings.h"

namespace Cli {
namespace {

// The exit statuses, as README.md, docs/architecture.md and the man page give them.
constexpr const char* exitStatuses =
    "Exit status:\n"
    "  0  the command did its work\n"
    "  1  it could not: a data directory or rename log that cannot be used, no secret service\n"
    "     for key set, a file to describe that is missing, a download that failed\n"
    "  2  a usage error; one line on standard error says what is wrong\n";

// Where the settings are, and how long a new file waits: the user's own figure when the
// settings say one, told without reading anything else.
void settingsAndWait(std::ostream& out) {
    const Settings settings = Settings::read().settings;
    out << "Settings: " << Settings::file() << "\n"
        << "  the folders to tidy, the date style and the schedule (a JSON file; the desktop app's\n"
        << "  Settings tab edits it). A new file waits " << settings.minAgeHours << " hour"
        << (settings.minAgeHours == 1 ? "" : "s")
        << " after it was made or last changed\n"
           "  (minAgeHours) before a sweep renames it; until then it counts as too new.\n";
}

}  // namespace

int help(const std::vector<std::string>&, Io io) {
    std::ostream& out = io.out;
    out << "Usage: quillory COMMAND [ARGS]\n\n"
           "Quillory gives new files in your folders names with a date stamp (\"2026-11-05 Quarterly\n"
           "budget.xlsx\"); files with machine-made names (screenshots, IMG_1234, \"Untitled\") also\n"
           "get a short description of what they show. Unsafe renames are skipped and listed, every\n"
           "outcome goes to a CSV log, and a day's renames can be undone.\n\n"
           "First: `quillory preview` shows what a sweep would do now, renaming nothing. Then\n"
           "`quillory sweep` does it, and `quillory undo DAY` moves that day's renames back.\n\n";
    settingsAndWait(out);
    out << "\nCommands:\n";
    std::size_t width = 0;
    for (const auto& c : commands()) width = std::max(width, std::string(c.synopsis).size());
    const auto line = [&](const std::string& synopsis, const std::string& summary) {
        out << "  quillory " << synopsis << std::string(width - std::min(width, synopsis.size()) + 2, ' ') << summary
            << "\n";
    };
    out << "  quillory" << std::string(width + 3, ' ') << "start Quillory (headless without a graphical session)\n";
    line("--login", "the same, as started at login");
    for (const auto& c : commands()) line(c.synopsis, c.summary);
    line("COMMAND --help", "that command's help");
    line("--help", "this help");
    line("--version", "the version");
    out << "\nEnvironment: QUILLORY_DATA (data directory), QUILLORY_API_URL (remote description service),\n"
           "QUILLORY_API_KEY (API key for machines without a secret service), QUILLORY_MODELS (a folder\n"
           "of model files, searched before ~/.cache/quillory/models), QUILLORY_MODELS_URL (for tests\n"
           "only: the address models download from in place of https://huggingface.co).\n\n"
        << exitStatuses;
    return ok;
}

int commandHelp(const Command& command, Io io) {
    std::ostream& out = io.out;
    const std::string synopsis = command.synopsis;
    out << "Usage: quillory " << synopsis << "\n\n" << command.details << "\n";
    out << "Options:\n";
    if (synopsis.find("--json") != std::string::npos) out << "  --json  the output as one JSON document\n";
    out << "  --help  this help\n\n";
    settingsAndWait(out);
    out << "\n" << exitStatuses;
    return ok;
}

int version(const std::vector<std::string>&, Io io) {
    io.out << "quillory " << QUILLORY_VERSION << "\n";
    return ok;
}

}  // namespace Cli
