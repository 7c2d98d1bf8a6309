#include "engine/storage_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd.h"
#include "base/paths.h"
#include "base/result.h"

namespace Engine {
namespace {

// Why `dir` cannot take new files, or nothing when it can.
std::optional<std::string> folderProblem(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return lastError().message();
    if (!S_ISDIR(st.st_mode)) return std::string("not a folder");
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return lastError().message();
    return std::nullopt;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the log at `path` cannot be appended to, or nothing when it can.
std::optional<std::string> logProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return lastError().message();
        return folderProblem(parentOf(path));
    }
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    if (const auto fd = Fd::open(path, O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK); !fd)
        return fd.error().message();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> storageProblem(const Settings& settings) {
    const std::string data = Paths::appSupport();
    if (auto why = folderProblem(data)) return "The data folder cannot be used: " + data + " (" + *why + ").";
    const std::string log = settings.logURL();
    if (auto why = logProblem(log)) return "The rename log cannot be written: " + log + " (" + *why + ").";
    return std::nullopt;
}

}  // namespace Engine
