#include "base/log.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "base/fd.h"

namespace Log {
namespace {

void toStandardError(Level level, std::string_view message) {
    std::string line = "quillory: ";
    if (level == Level::warning) line += "warning: ";
    if (level == Level::error) line += "error: ";
    line.append(message);
    line += '\n';
    // One write, so lines from threads do not interleave; nothing to do when it fails.
    (void)writeAll(STDERR_FILENO, line);
}

std::atomic<Sink> current{&toStandardError};

}  // namespace

void setSink(Sink sink) { current.store(sink ? sink : &toStandardError); }

void write(Level level, std::string_view message) { current.load()(level, message); }

void failure(std::string_view what, std::error_code error) {
    std::string line(what);
    line += ": ";
    line += error.message();
    warning(line);
}

}  // namespace Log
