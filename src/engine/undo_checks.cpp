#include "engine/undo_checks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/fd.h"
#include "base/paths.h"
#include "base/text.h"
#include "engine/journal.h"
#include "engine/row_status.h"
#include "engine/scan.h"
#include "settings/sweep_state.h"

namespace Engine {
namespace {

FileId idOf(const std::string& path, bool follow) {
    struct stat st {};
    const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return rc == 0 ? FileId{st.st_dev, st.st_ino} : FileId{};
}

FileId idOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? FileId{st.st_dev, st.st_ino} : FileId{};
}

// The components of `rest` ("a/b/name"), or nothing when one is empty, "." or "..".
std::optional<std::vector<std::string_view>> components(std::string_view rest) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.push_back(part);
        if (slash == std::string_view::npos) return parts;
        rest = rest.substr(slash + 1);
    }
}

// A folder the scan never enters: hidden, or one it prunes by name.
bool neverWalked(std::string_view name) {
    if (name.starts_with('.') || skipDirNames().contains(name)) return true;
    const std::string lowered = lower(name);
    const auto& suffixes = skipDirSuffix();
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return lowered.ends_with(s); });
}

// The part of `path` below `root` ("" for "/"), or nothing when it is not below it.
std::optional<std::string_view> below(std::string_view path, const std::string& root) {
    if (!path.starts_with(root) || path.size() <= root.size() + 1 || path[root.size()] != '/') return std::nullopt;
    return path.substr(root.size() + 1);
}

// The folder `parts` (all but the last component) name below `root`, opened one component at
// a time without following a link; nothing when one is a link, missing, or the data directory.
std::optional<Fd> openFolder(const std::string& root, const std::vector<std::string_view>& parts, FileId dataDir) {
    auto dir = Fd::open(root.empty() ? "/" : root, O_PATH | O_DIRECTORY);
    if (!dir) return std::nullopt;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (dataDir.known() && idOf(dir->get()) == dataDir) return std::nullopt;
        const std::string name(parts[i]);
        auto next = Fd::openAt(dir->get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
        if (!next) return std::nullopt;
        *dir = std::move(*next);
    }
    if (dataDir.known() && idOf(dir->get()) == dataDir) return std::nullopt;
    return std::move(*dir);
}

UndoCheck refuse(std::string_view reason) {
    UndoCheck c;
    c.refusal = reason;
    return c;
}

}  // namespace

UndoChecks::UndoChecks(const Settings& settings) : excluded_(excludedPaths(settings)) {
    for (std::string root : settings.folders) {
        if (!root.starts_with('/') || !isValidUtf8(root)) continue;
        while (!root.empty() && root.back() == '/') root.pop_back();
        roots_.push_back(std::move(root));
    }
    dataDir_ = idOf(Paths::appSupport(), true);
    for (const std::string& file :
         {settings.logURL(), journalPath(), renamedFilesPath(), Settings::file(), SweepState::file()})
        if (const FileId id = idOf(file, true); id.known()) ownFiles_.push_back(id);
}

bool UndoChecks::inWatchedFolder(std::string_view path, bool strict) const {
    if (strict &&
        std::any_of(excluded_.begin(), excluded_.end(), [&](const std::string& e) { return path.starts_with(e); }))
        return false;
    return std::any_of(roots_.begin(), roots_.end(), [&](const std::string& root) {
        const auto rest = below(path, root);
        if (!rest) return false;
        const auto parts = components(*rest);
        return parts && std::none_of(parts->begin(), parts->end() - 1, neverWalked);
    });
}

UndoCheck UndoChecks::check(const std::string& oldPath, const std::string& newPath,
                            const std::optional<FileIdentity>& recorded, bool dayRecorded) const {
    const bool strict = !recorded;
    if (!inWatchedFolder(newPath, strict) || !inWatchedFolder(oldPath, strict)) return refuse(Skip::outsideFolders);
    if (oldPath.substr(0, oldPath.rfind('/')) != newPath.substr(0, newPath.rfind('/')))
        return refuse(Skip::otherFolder);

    // The folder as the scan reaches it from a watched folder, never through a link.
    std::optional<Fd> folder;
    for (const std::string& root : roots_) {
        const auto rest = below(newPath, root);
        if (!rest) continue;
        if (const auto parts = components(*rest); parts && (folder = openFolder(root, *parts, dataDir_))) break;
    }
    if (!folder) return refuse(Skip::outsideFolders);
    const auto now = fileIdentityAt(folder->get(), lastPathComponent(newPath));
    if (!now) {
        UndoCheck gone;
        gone.gone = true;
        return gone;
    }
    if (now->type != FileIdentity::Type::file) return refuse(Skip::notAFile);
    const FileId file = now->id();
    if (std::find(ownFiles_.begin(), ownFiles_.end(), file) != ownFiles_.end()) return refuse(Skip::notTheFile);
    if (recorded ? !recorded->matches(*now) : dayRecorded)
        return refuse(recorded ? Skip::notTheFile : Skip::unrecorded);
    UndoCheck may;
    may.file = file;
    may.folder = idOf(folder->get());
    return may;
}

}  // namespace Engine
