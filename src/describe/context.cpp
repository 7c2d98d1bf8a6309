#include "describe/context.h"

#include <string_view>
#include <vector>

#include "base/text.h"
#include "describe/file_kinds.h"

namespace Engine {
namespace {

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = std::min(s.find(sep, start), s.size());
        if (end > start) pieces.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string trimmed(const std::string& s, std::string_view chars) {
    const std::size_t begin = s.find_first_not_of(chars);
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(chars) - begin + 1);
}

void replaceChar(std::string& s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
}

// One folder name as it reads in a hint, or nothing when the name says nothing.
std::optional<std::string> folderHint(const std::string& folder) {
    std::string name = replaceAll(folder, R"(^\d+[_ -]+)", "");
    const std::string low = lower(name);
    if (dropFolders().count(low)) return std::nullopt;
    if (has(name, R"([0-9A-Fa-f]{8}-|[0-9A-F]{12,})")) return std::nullopt;
    if (name.empty() || charCount(name) > 45) return std::nullopt;
    if (low.find("screenshot") != std::string::npos) {
        name = trimmed(replaceAll(name, R"(\bscreenshots?\b)", "", true), " -_");
        if (split(name, ' ').size() < 2) return std::nullopt;
    }
    replaceChar(name, '_', ' ');
    replaceChar(name, ':', ' ');
    return name;
}

}  // namespace

const WordSet& peopleLabels() {
    static const WordSet set = {"people", "adult", "child", "baby", "crowd"};
    return set;
}

const WordSet& dropFolders() {
    static const WordSet set = {
        "screenshots", "screenshot", "photos", "pictures",     "pics",
        "random",      "documents",  "work",   "personal",     "media",
        "desktop",     "downloads",  "images", "assets",       "resources",
        "misc",        "other",      "new",    "tmp",          "projects",
        "docs",        "library",    "users",  "icloud drive", "mobile documents",
    };
    return set;
}

std::string context(const std::string& path, const Settings& settings) {
    if (!settings.addFolderContext) return "";
    const std::string* root = nullptr;
    for (const auto& folder : settings.folders) {
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
            root = &folder;
            break;
        }
    }
    if (!root) return "";
    std::vector<std::string> folders = split(std::string_view(path).substr(root->size() + 1), '/');
    if (!folders.empty()) folders.pop_back();  // the file's own name
    std::vector<std::string> names;
    for (const auto& folder : folders)
        if (auto name = folderHint(folder)) names.push_back(std::move(*name));
    if (names.empty()) return "";
    if (names.size() == 1) return names.front();
    return names[names.size() - 2] + " - " + names.back();
}

std::string kind(const Info& info) {
    const std::string name = lastPathComponent(info.path);
    const std::string e = lower(ext(name));
    // macOS's and Windows' recorders, and the desktops' own on Linux ("Screencast from
    // 2026-12-13 08-15-30.webm" in GNOME, "Screencast_20261213_081530.webm" in KDE).
    if (name.starts_with("Screen Recording") || name.starts_with("Screencast")) return "screen recording";
    if (has(name, "Screen ?[Ss]hot|Screenshot|screencapture")) return "screenshot";
    for (const auto& label : info.labels)
        if (label == "screenshot") return "screenshot";
    if (extensionUsedFor(e, ExtensionUse::videoKind)) return "video";
    if (extensionUsedFor(e, ExtensionUse::audioKind)) return "audio recording";
    if (extensionUsedFor(e, ExtensionUse::imageKind)) return "image";
    return "";
}

bool isPrivatePhoto(const Info& info) {
    bool people = false;
    for (const auto& label : info.labels) {
        if (label == "screenshot") return false;
        if (peopleLabels().count(label)) people = true;
    }
    if (!people || kind(info) == "screenshot") return false;
    return extensionUsedFor(lower(ext(info.path)), ExtensionUse::privatePhoto);
}

}  // namespace Engine
