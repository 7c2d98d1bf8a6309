#include <ostream>

#include "app/arguments.h"
#include "app/commands.h"
#include "describe/models/model_files.h"
#include "describe/models/model_store.h"
#include "settings/settings.h"

namespace Cli {
namespace {

std::string mb(std::uint64_t bytes) { return std::to_string(Engine::megabytes(bytes)) + " MB"; }

void listHubModel(const Engine::HubModel& model, Io io) {
    if (const auto path = Engine::findHubModel(model)) {
        io.out << model.title << ": installed, " << *path << "\n";
        return;
    }
    const auto url = Engine::hubModelUrl(model);
    io.out << model.title << ": not installed\n"
           << "  size: " << mb(model.size) << "\n"
           << "  source: "
           << url.value_or("none (QUILLORY_MODELS_URL is neither HTTPS nor plain HTTP to a loopback address)") << "\n"
           << "  licence: " << model.licence << "\n"
           << "  downloads to: " << Engine::hubModelDownloadPath(model) << "\n"
           << "  Run \"quillory models fetch\" to download it (" << mb(model.size) << ").\n";
}

// "Downloading photo-labels: 120 of 605 MB", redrawn on a terminal as each megabyte arrives.
Engine::FetchProgress downloadProgress(const Engine::HubModel& model, Io io) {
    if (!io.errIsTerminal) return {};
    return [&model, io, shown = std::uint64_t(-1)](std::uint64_t done, std::uint64_t total) mutable {
        const std::uint64_t now = Engine::megabytes(done);
        if (now == shown) return;
        shown = now;
        io.err << "\rDownloading " << model.id << ": " << now << " of " << mb(total) << "\x1b[K" << std::flush;
    };
}

int fetch(Io io) {
    bool fetched = false;
    for (const Engine::HubModel* model : Engine::hubModels()) {
        if (const auto path = Engine::findHubModel(*model)) {
            io.out << model->title << ": installed, " << *path << "\n";
            continue;
        }
        std::string why;
        const auto got = Engine::fetchHubModel(*model, downloadProgress(*model, io), &why);
        if (io.errIsTerminal) io.err << "\r\x1b[K" << std::flush;
        if (!got) {
            io.err << "quillory: models fetch: " << why << "\n";
            return failure;
        }
        io.out << model->title << ": downloaded to " << *got << "\n";
        fetched = true;
    }
    if (!fetched) io.out << "Nothing to download: every model is installed.\n";
    return ok;
}

}  // namespace

int models(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.operands = true});
    if (read.operands.size() > 1) return usage(io, "models: expected nothing or fetch");
    if (read.operands.size() == 1 && read.operands[0] != "fetch")
        return usage(io, "models: unknown action (expected fetch)");
    Engine::setModelsFolder(Settings::load().modelsFolder);
    if (!read.operands.empty()) return fetch(io);

    for (const Engine::HubModel* model : Engine::hubModels()) listHubModel(*model, io);
    for (const auto& local : Engine::localModels())
        io.out << local.title << ": " << (local.present ? "installed, " : "missing, ") << local.path << "\n";
    return ok;
}

}  // namespace Cli
