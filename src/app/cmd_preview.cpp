#include "app/arguments.h"
#include "app/commands.h"
#include "app/notices.h"
#include "app/progress.h"
#include "describe/models/model_store.h"
#include "engine/sweep.h"

namespace Cli {

int preview(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true});
    if (read.unexpected) return onlyJson(io, "preview", *read.unexpected);
    const Settings settings = Settings::load();
    Engine::setModelsFolder(settings.modelsFolder);
    tellAboutRemoteAddress(settings, io);
    Engine::PreviewCounts counts;
    const auto rows = Engine::preview(settings, progressLine(io.err, io.errIsTerminal), {}, &counts);
    clearProgress(io.err, io.errIsTerminal);
    tellAboutFolders(settings, io);
    tellAboutStorage(settings, io, "A sweep now would not run.");
    return writePreview(rows, counts, read.json, io);
}

}  // namespace Cli
