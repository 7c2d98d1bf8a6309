#include "app/progress.h"

#include <ostream>

#include "base/text.h"

namespace Cli {

Engine::Progress progressLine(std::ostream& err, bool enabled) {
    if (!enabled) return {};
    return [&err](std::size_t done, std::size_t total, const std::string& path) {
        std::string line = "Analysing " + std::to_string(std::min(done + 1, total)) + " of " + std::to_string(total);
        if (!path.empty()) line += ": " + Engine::prefixChars(Engine::lastPathComponent(path), 50);
        // \r goes back to the start of the line, \x1b[K clears what a longer line left.
        err << "\r" << line << "\x1b[K" << std::flush;
    };
}

void clearProgress(std::ostream& err, bool enabled) {
    if (enabled) err << "\r\x1b[K" << std::flush;
}

}  // namespace Cli
