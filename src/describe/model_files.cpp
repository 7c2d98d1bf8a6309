/*
 * Tries a path derived from the running executable first, then falls back to a directory fixed at
 * compile time.
 */
#include "describe/model_files.h"

#include <filesystem>

namespace Engine {

std::string modelFile(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // /opt/q/bin/app leads to /opt/q/share/quillory/models.
        const fs::path installed = exe.parent_path().parent_path() / "share/quillory/models" / name;
        if (fs::is_regular_file(installed, ec)) return installed.string();
    }
    return std::string(QUILLORY_MODEL_DIR) + "/" + name;
}

}  // namespace Engine
