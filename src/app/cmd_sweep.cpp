#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "app/notices.h"
#include "app/progress.h"
#include "describe/models/model_store.h"
#include "engine/sweep.h"

namespace Cli {

int sweep(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return onlyJson(io, "sweep", *read.unexpected);
    const Settings settings = Settings::load();
    // A sweep that could neither record its renames nor remember what it set aside does not
    // start: it says why, once, and no file is touched.
    if (tellAboutStorage(settings, io, "No file was renamed.")) return failure;
    tellAboutFolders(settings, io);
    tellAboutRemoteAddress(settings, io);
    Engine::setModelsFolder(settings.modelsFolder);
    // Another sweep of the same data (the app's scheduled one, say) is waited for: this one
    // then sweeps what is left, so the message printed is always this sweep's own.
    const SweepResult r = Engine::sweep(settings, progressLine(io.err, io.errIsTerminal), 0, [&] {
        io.err << Engine::alreadyRunning << " Waiting for it to finish." << std::endl;
    });
    clearProgress(io.err, io.errIsTerminal);
    if (!r.ran) {  // the data folder or log became unusable meanwhile
        io.err << "quillory: " << r.message << " No file was renamed.\n";
        return failure;
    }
    if (read.json) {
        writeJson(io.out, {{"renamed", r.renamed},
                           {"skipped", r.skipped},
                           {"needs", r.needs},
                           {"candidates", r.candidates},
                           {"message", r.message}});
    } else {
        io.out << r.message << "\n";
    }
    return ok;
}

}  // namespace Cli
