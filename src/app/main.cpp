// `quillory`, the command line. It runs the commands that neither analyse files nor show a
// window (help, version, status, history, undo, key) itself, linking neither Qt nor the
// analysis libraries, so they start at once; so is a preview in which no file needs
// describing. The desktop app, the analysing commands and the analysis worker are
// `quillory-app`, which this program becomes (same process, arguments, streams and
// descriptors).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands.h"
#include "describe/analysis_worker.h"
#include "platform/programs.h"
#include "settings/host_zone.h"
#include "settings/stored_file.h"

namespace {

int becomeApp(char** argv) {
    const std::string app = Programs::app();
    if (app.empty()) {
        std::cerr << "quillory: " << Programs::appName << " is not installed beside " << Programs::running() << "\n";
        return Cli::failure;
    }
    std::cout.flush();
    ::execv(app.c_str(), argv);
    std::cerr << "quillory: cannot start " << app << ": " << std::strerror(errno) << "\n";
    return Cli::failure;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool app = args.empty() || (args.size() == 1 && (args[0] == "--login" || args[0] == Engine::kWorkerArgument));
    if (app) return becomeApp(argv);
    HostZone::adopt();
    return Cli::run(args, Cli::Io{std::cout, std::cerr, std::cin, ::isatty(STDERR_FILENO) == 1},
                    [argv](const std::string& command, const std::vector<std::string>& rest, Cli::Io io) {
                        if (command == "preview") {
                            // What the stored files' reading has to tell is told by the
                            // program that makes the preview, once.
                            StoredFile::hold();
                            if (const auto status = Cli::previewWithoutAnalysis(rest, io)) {
                                StoredFile::release();
                                return *status;
                            }
                            StoredFile::drop();
                        }
                        return becomeApp(argv);
                    });
}
