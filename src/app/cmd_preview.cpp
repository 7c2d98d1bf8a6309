#include "app/arguments.h"
#include "app/commands.h"
#include "app/progress.h"
#include "describe/model_store.h"
#include "engine/sweep.h"

namespace Cli {

int preview(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return usage(io, "preview: the only option is --json");
    const Settings settings = Settings::load();
    Engine::setModelsFolder(settings.modelsFolder);
    const auto rows = Engine::preview(settings, progressLine(io.err, io.errIsTerminal));
    clearProgress(io.err, io.errIsTerminal);
    return writePreview(rows, read.json, io);
}

}  // namespace Cli
