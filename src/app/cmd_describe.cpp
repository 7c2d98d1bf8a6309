#include <filesystem>
#include <ostream>
#include <string>

#include "app/arguments.h"
#include "app/commands.h"
#include "app/json_output.h"
#include "app/notices.h"
#include "describe/analysis_pool.h"
#include "describe/models/model_store.h"
#include "engine/describe_file.h"
#include "settings/settings.h"

using nlohmann::json;

namespace Cli {

int describe(const std::vector<std::string>& args, Io io) {
    const Arguments read = readArguments(args, {.json = true, .operands = true});
    if (read.unexpected)
        return usage(io, isOptionName(*read.unexpected)
                             ? "describe: unknown option '" + *read.unexpected + "' (the only option is --json)"
                             : "describe: unknown option (the only option is --json)");
    const bool asJson = read.json;
    if (read.operands.empty()) return usage(io, "describe: name at least one file");
    // The files that can be described are; each of the others is told on standard error, and
    // the exit status says that not every file was.
    std::vector<std::string> files;
    bool allThere = true;
    for (std::size_t i = 0; i < read.operands.size(); ++i) {
        const std::string& f = read.operands[i];
        std::error_code ec;
        // A path that names nothing is not shown back: it may be a key typed in the wrong place.
        if (!std::filesystem::exists(std::filesystem::symlink_status(f, ec))) {
            io.err << "quillory: describe: file " << i + 1 << " of " << read.operands.size() << " does not exist\n";
            allThere = false;
        } else if (!std::filesystem::is_regular_file(f, ec)) {
            io.err << "quillory: describe: not a file: " << f << "\n";
            allThere = false;
        } else {
            files.push_back(std::filesystem::absolute(f, ec).lexically_normal().string());
        }
    }
    if (files.empty()) {
        if (asJson) writeJson(io.out, json::array());
        return failure;
    }

    const Settings settings = Settings::load();
    Engine::setModelsFolder(settings.modelsFolder);
    tellAboutRemoteAddress(settings, io);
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
    return allThere ? ok : failure;
}

}  // namespace Cli
