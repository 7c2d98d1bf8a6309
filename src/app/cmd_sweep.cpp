#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "app/progress.h"
#include "describe/model_store.h"
#include "engine/sweep.h"

namespace Cli {

int sweep(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return usage(io, "sweep: the only option is --json");
    const Settings settings = Settings::load();
    Engine::setModelsFolder(settings.modelsFolder);
    // Another sweep of the same data (the app's scheduled one, say) is waited for: this one
    // then sweeps what is left, so the message printed is always this sweep's own.
    const SweepResult r = Engine::sweep(settings, progressLine(io.err, io.errIsTerminal), 0, [&] {
        io.err << Engine::alreadyRunning << " Waiting for it to finish." << std::endl;
    });
    clearProgress(io.err, io.errIsTerminal);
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
