#include "base/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

struct Overrides {
    std::mutex mutex;
    std::optional<std::string> home;
    std::optional<std::string> data;
};

Overrides& overrides() {
    static Overrides o;
    return o;
}

// A relative path taken against the working folder of this moment, so that paths stored from
// it (log rows, settings) still lead to the same place from any other folder.
std::string absolute(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

std::string systemHome() {
    if (const char* h = std::getenv("HOME"); h && *h) return absolute(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string systemAppSupport() {
    // Only an absolute path: an empty one counts as unset, and a relative one would put the
    // user's log and record wherever a command happened to be started.
    if (const char* d = std::getenv("QUILLORY_DATA"); d && *d) {
        if (*d == '/') return d;
        std::fputs("quillory: QUILLORY_DATA is not an absolute path; using the default data directory\n", stderr);
    }
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return Paths::join(x, "Quillory");
    return Paths::join(Paths::join(systemHome(), ".local/share"), "Quillory");
}

// Makes `dir` the user's alone (0700) when it is made here; its parents get the usual mode,
// and a folder that is there already keeps its own.
void create(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::path(dir).lexically_normal();
    const std::filesystem::path folder = path.has_filename() ? path : path.parent_path();
    std::filesystem::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
}

}  // namespace

namespace Paths {

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string home() {
    {
        auto& o = overrides();
        std::lock_guard lock(o.mutex);
        if (o.home) return *o.home;
    }
    static const std::string value = systemHome();
    return value;
}

std::string appSupport() {
    {
        auto& o = overrides();
        std::lock_guard lock(o.mutex);
        if (o.data) return *o.data;
    }
    static const std::string value = [] {
        std::string dir = systemAppSupport();
        create(dir);
        return dir;
    }();
    return value;
}

void setHomeForTesting(std::optional<std::string> home) {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.home = std::move(home);
}

void setAppSupportForTesting(std::optional<std::string> dir) {
    if (dir) create(*dir);
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.data = std::move(dir);
}

}  // namespace Paths
