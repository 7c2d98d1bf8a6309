#include "app/notices.h"

#include <sys/stat.h>

#include <ostream>

#include "app/arguments.h"
#include "engine/storage_check.h"

namespace Cli {

void tellAboutFolders(const Settings& settings, Io io) {
    for (const auto& folder : settings.folders) {
        struct stat st {};
        const bool there = ::stat(folder.c_str(), &st) == 0;
        if (there && S_ISDIR(st.st_mode)) continue;
        io.err << "quillory: " << folder << (there ? " is not a folder" : " does not exist")
               << ": sweeps pass it over (the folders are listed in " << Settings::file() << ")\n";
    }
}

bool tellAboutStorage(const Settings& settings, Io io, const std::string& consequence) {
    const auto problem = Engine::storageProblem(settings);
    if (problem) io.err << "quillory: " << *problem << " " << consequence << "\n";
    return problem.has_value();
}

int onlyJson(Io io, const std::string& command, const std::string& arg) {
    if (isOptionName(arg))
        return usage(io, command + ": unknown option '" + arg + "' (the only option is --json; see quillory " +
                             command + " --help)");
    if (command == "sweep" || command == "preview")
        return usage(io, command + " takes no folders: the folders come from the settings (" + Settings::file() + ")");
    return usage(io, command + " takes no arguments besides --json");
}

}  // namespace Cli
