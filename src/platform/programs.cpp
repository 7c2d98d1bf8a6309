#include "platform/programs.h"

#include <filesystem>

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

std::string datesModule() {
    std::string found = find(datesModuleName, QUILLORY_INSTALL_LIBDIR "/quillory");
    if (!found.empty()) return found;
    // Test and benchmark programs run from their own folders of the build tree.
    const fs::path built = fs::path(QUILLORY_BUILD_MODULE_DIR) / datesModuleName;
    std::error_code ec;
    return fs::is_regular_file(built, ec) ? built.string() : std::string();
}

}  // namespace Programs
