#include "platform/programs.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>

namespace Programs {
namespace {

namespace fs = std::filesystem;

// `name` beside the running program, else in `dir` (relative to the prefix, the directory
// above the running program's), else empty.
std::string find(const char* name, const char* dir) {
    const std::string self = running();
    if (self.empty()) return {};
    const fs::path here = fs::path(self).parent_path();
    std::error_code ec;
    for (const fs::path& p : {here / name, here.parent_path() / dir / name})
        if (fs::is_regular_file(p, ec)) return p.string();
    return {};
}

}  // namespace

std::string running() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string commandLine() {
    std::string found = find(commandLineName, QUILLORY_INSTALL_BINDIR);
    return found.empty() ? running() : found;
}

std::string app() { return find(appName, QUILLORY_INSTALL_LIBEXECDIR); }

std::string module(const char* name) {
    std::string found = find(name, QUILLORY_INSTALL_LIBDIR "/quillory");
    if (!found.empty()) return found;
    // Test and benchmark programs run from their own folders of the build tree.
    const fs::path built = fs::path(QUILLORY_BUILD_MODULE_DIR) / name;
    std::error_code ec;
    return fs::is_regular_file(built, ec) ? built.string() : std::string();
}

void* moduleEntry(const char* name, const char* symbol) {
    const std::string path = module(name);
    // A module stays loaded for the life of the process (never dlclose'd).
    void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle ? ::dlsym(handle, symbol) : nullptr;
    if (!entry) {
        const char* why = path.empty() ? nullptr : ::dlerror();
        std::cerr << "quillory: cannot load " << (why ? std::string(why) : std::string(name) + ": not found")
                  << std::endl;
    }
    return entry;
}

}  // namespace Programs
