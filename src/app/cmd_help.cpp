#include <algorithm>
#include <ostream>

#include "app/commands.h"

namespace Cli {

int help(const std::vector<std::string>&, Io io) {
    std::ostream& out = io.out;
    out << "Usage: quillory COMMAND [ARGS]\n\n"
           "Quillory gives new files in your folders names with a date stamp.\n\n"
           "Commands:\n";
    std::size_t width = 0;
    for (const auto& c : commands()) width = std::max(width, std::string(c.synopsis).size());
    out << "  quillory" << std::string(width + 3, ' ') << "start Quillory (headless without a graphical session)\n"
        << "  quillory --login" << std::string(width > 7 ? width - 7 + 2 : 2, ' ') << "the same, as started at login\n";
    for (const auto& c : commands())
        out << "  quillory " << c.synopsis << std::string(width - std::string(c.synopsis).size() + 2, ' ') << c.summary
            << "\n";
    out << "  quillory --help" << std::string(width > 6 ? width - 6 + 2 : 2, ' ') << "this help\n"
        << "  quillory --version" << std::string(width > 9 ? width - 9 + 2 : 2, ' ') << "the version\n\n"
        << "Environment: QUILLORY_DATA (data directory), QUILLORY_API_URL (remote description service),\n"
           "QUILLORY_API_KEY (API key for machines without a secret service), QUILLORY_MODELS (a folder\n"
           "of model files, searched before ~/.cache/quillory/models), QUILLORY_MODELS_URL (for tests\n"
           "only: the address models download from in place of https://huggingface.co).\n"
           "Exit status: 0 on success, 2 on a usage error.\n";
    return ok;
}

int version(const std::vector<std::string>&, Io io) {
    io.out << "quillory " << QUILLORY_VERSION << "\n";
    return ok;
}

}  // namespace Cli
