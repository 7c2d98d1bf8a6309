#include <filesystem>
#include <ostream>
#include <string>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "describe/analysis_pool.h"
#include "describe/model_store.h"
#include "engine/describe_file.h"
#include "settings/settings.h"

using nlohmann::json;

namespace Cli {

int describe(const std::vector<std::string>& args, Io io) {
    Arguments read = readArguments(args, {.json = true, .operands = true});
    if (read.unexpected)
        return usage(io, isOptionName(*read.unexpected) ? "describe: unknown option '" + *read.unexpected + "'"
                                                        : "describe: unknown option (the only option is --json)");
    const bool asJson = read.json;
    std::vector<std::string>& files = read.operands;
    if (files.empty()) return usage(io, "describe: name at least one file");
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string& f = files[i];
        std::error_code ec;
        // A path that names nothing is not shown back: it may be a key typed in the wrong place.
        if (!std::filesystem::exists(std::filesystem::symlink_status(f, ec)))
            return usage(io, "describe: file " + std::to_string(i + 1) + " of " + std::to_string(files.size()) +
                                 " does not exist");
        if (!std::filesystem::is_regular_file(f, ec)) return usage(io, "describe: not a file: " + f);
        f = std::filesystem::absolute(f, ec).lexically_normal().string();
    }

    const Settings settings = Settings::load();
    Engine::setModelsFolder(settings.modelsFolder);
    const std::string key = Engine::remoteKey(settings);
    json list = json::array();
    // Analysed in worker processes under the sweep's limits: a file that would take this
    // process down, or fill memory, costs only its own record.
    Engine::AnalysisPool pool(files, 0);
    // One remote request at a time, each answer awaited before the next file.
    Engine::RemoteRequests requests(1);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Info info = pool.take(i);
        Engine::Descriptions described = Engine::describeFile(info, files[i], settings, key, requests);
        const std::optional<std::string>& local = described.local;
        const std::optional<std::string> remote = described.remote ? described.remote->get() : std::nullopt;
        if (asJson) {
            list.push_back({{"path", info.path},
                            {"ocr", info.ocr},
                            {"labels", info.labels},
                            {"title", orNull(info.title)},
                            {"text", info.text},
                            {"dur", orNull(info.dur)},
                            {"local", orNull(local)},
                            {"remote", orNull(remote)}});
            continue;
        }
        io.out << info.path << "\n";
        if (!info.ocr.empty()) io.out << "  ocr:    " << info.ocr << "\n";
        if (!info.labels.empty()) {
            io.out << "  labels:";
            for (const auto& l : info.labels) io.out << " " << l;
            io.out << "\n";
        }
        if (info.title) io.out << "  title:  " << *info.title << "\n";
        if (!info.text.empty()) io.out << "  text:   " << info.text << "\n";
        if (info.dur) io.out << "  length: " << *info.dur << " s\n";
        io.out << "  local:  " << local.value_or("(none)") << "\n";
        if (!key.empty()) io.out << "  remote: " << remote.value_or("(none)") << "\n";
    }
    if (asJson) writeJson(io.out, list);
    return ok;
}

}  // namespace Cli
