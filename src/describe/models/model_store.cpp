// Where the downloadable models are found, and the stamp of the verified ones. Nothing here
// uses the network (the download is model_fetch.cpp), so the command line's light commands
// link it without libcurl.
#include "describe/models/model_store.h"

#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "base/atomic_file.h"
#include "base/fd.h"
#include "base/log.h"
#include "base/paths.h"
#include "describe/models/model_store_files.h"
#include "describe/vision/clip_weights.h"

namespace Engine {
namespace {

constexpr HubModel photoLabels{
    .id = "photo-labels",
    .title = "Photo labels (CLIP ViT-B/32 image encoder, OpenAI weights)",
    .repo = "timm/vit_base_patch32_clip_224.openai",
    .commit = "a6f597a30f7b82c51704746581f9a4e41421e878",
    .file = "open_clip_model.safetensors",
    .size = 605143284,
    .sha256 = "e6d1bd7789aa45192b3bf90570a789b478bae1b74ebcce7eddd908e83a2b7c31",
    .licence = "Apache-2.0",
    .prepare = prepareClipWeights,
};
constexpr std::array<const HubModel*, 1> allModels{&photoLabels};

std::mutex folderMutex;
std::string folderSetting;

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string repoName(const HubModel& model) {
    const auto slash = model.repo.rfind('/');
    return std::string(slash == std::string_view::npos ? model.repo : model.repo.substr(slash + 1));
}

// What the stamp records of a file.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileState&) const = default;
};

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The state of the regular file at `path` (a link followed), or nothing.
std::optional<FileState> regularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileState{static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                     static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

struct StampLine {
    FileState state;
    std::string sha256;
    std::string path;
};

std::vector<StampLine> readStamp(const std::string& stamp) {
    std::vector<StampLine> lines;
    const auto text = readSmallFile(stamp);
    if (!text) return lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        StampLine s;
        if (!(fields >> s.state.size >> s.state.mtimeNs >> s.state.ctimeNs >> s.state.device >> s.state.inode >>
              s.sha256) ||
            fields.get() != ' ')
            continue;
        std::getline(fields, s.path);
        if (!s.path.empty()) lines.push_back(std::move(s));
    }
    return lines;
}

// The SHA-256 the stamp holds for `path` in the state `state`, if it holds one.
std::optional<std::string> stamped(const HubModel& model, const std::string& path, const FileState& state) {
    for (const auto& line : readStamp(verifiedStampPath(model)))
        if (line.path == path && line.state == state) return line.sha256;
    return std::nullopt;
}

}  // namespace

namespace ModelFiles {

bool makePrivateFolders(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    const fs::path parent = fs::path(dir).parent_path();
    if (!parent.empty() && parent != fs::path(dir) && !makePrivateFolders(parent.string())) return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(dir, ec);
}

namespace {

// Records the SHA-256 `sha256` for `path` as it is in `state`, in place of an older line of it.
void writeStamp(const HubModel& model, const std::string& path, const FileState& state, const std::string& sha256) {
    if (path.find('\n') != std::string::npos) return;
    const std::string stamp = verifiedStampPath(model);
    if (!makePrivateFolders(std::filesystem::path(stamp).parent_path().string())) return;
    std::string text;
    for (const auto& line : readStamp(stamp)) {
        if (line.path == path) continue;
        if (!regularFile(line.path)) continue;  // a copy since removed
        std::ostringstream out;
        out << line.state.size << ' ' << line.state.mtimeNs << ' ' << line.state.ctimeNs << ' ' << line.state.device
            << ' ' << line.state.inode << ' ' << line.sha256 << ' ' << line.path << '\n';
        text += out.str();
    }
    std::ostringstream out;
    out << state.size << ' ' << state.mtimeNs << ' ' << state.ctimeNs << ' ' << state.device << ' ' << state.inode
        << ' ' << sha256 << ' ' << path << '\n';
    text += out.str();
    if (const auto saved = replaceFileAtomically(stamp, text); !saved)
        Log::failure("could not record the check of " + path + " in " + stamp, saved.error());
}

}  // namespace

FileLock::FileLock(const std::string& path) {
    if (auto fd = Fd::open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600)) {
        (void)fd->lock();
        fd_ = std::move(*fd);
    }
}

void recordStamp(const HubModel& model, const std::string& path, const std::string& sha256) {
    if (const auto state = regularFile(path)) writeStamp(model, path, *state, sha256);
}

bool usable(const HubModel& model, const std::string& path) {
    const auto state = regularFile(path);
    if (!state || state->size != model.size) return false;
    if (const auto sha = stamped(model, path, *state)) return *sha == model.sha256;
    // One check at a time: a second process arriving meanwhile then reads the first's stamp.
    std::unique_ptr<FileLock> lock;
    if (makePrivateFolders(std::filesystem::path(verifiedStampPath(model)).parent_path().string())) {
        lock = std::make_unique<FileLock>(hubModelDownloadPath(model) + ".check.lock");
        if (const auto sha = stamped(model, path, *state)) return *sha == model.sha256;
    }
    const auto sha = sha256OfFile(path);
    if (!sha || regularFile(path) != state) return false;  // unreadable, or changed while read
    if (*sha != model.sha256) {
        Log::warning("the model file " + path + " does not match its checksum (expected sha256 " +
                     std::string(model.sha256) + ", found " + *sha + "); it is not used");
        writeStamp(model, path, *state, *sha);
        return false;
    }
    if (model.prepare) {
        std::string error;
        if (!model.prepare(path, error)) {
            Log::warning("could not prepare the model file " + path + ": " + error);
            return false;
        }
    }
    writeStamp(model, path, *state, *sha);
    return true;
}

}  // namespace ModelFiles

const HubModel& photoLabelModel() { return photoLabels; }

std::span<const HubModel* const> hubModels() { return allModels; }

std::uint64_t megabytes(std::uint64_t bytes) { return (bytes + 500000) / 1000000; }

void setModelsFolder(std::string folder) {
    std::lock_guard lock(folderMutex);
    folderSetting = std::move(folder);
}

std::string modelsFolder() {
    std::lock_guard lock(folderMutex);
    return folderSetting;
}

std::string modelsCache() {
    std::string cache = envValue("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') cache = Paths::join(Paths::home(), ".cache");
    return Paths::join(cache, "quillory/models");
}

std::string hubModelDownloadPath(const HubModel& model) {
    return Paths::join(Paths::join(modelsCache(), repoName(model)), std::string(model.file));
}

std::string verifiedStampPath(const HubModel& model) { return hubModelDownloadPath(model) + ".verified"; }

std::optional<std::string> findHubModel(const HubModel& model) {
    std::vector<std::string> candidates;
    for (const std::string& folder : {envValue("QUILLORY_MODELS"), modelsFolder()}) {
        if (folder.empty()) continue;
        std::error_code ec;
        const std::string dir = std::filesystem::absolute(folder, ec).lexically_normal().string();
        if (ec) continue;
        candidates.push_back(Paths::join(dir, std::string(model.file)));
        candidates.push_back(Paths::join(Paths::join(dir, repoName(model)), std::string(model.file)));
    }
    candidates.push_back(hubModelDownloadPath(model));
    for (const auto& path : candidates)
        if (ModelFiles::usable(model, path)) return path;
    return std::nullopt;
}

std::optional<std::string> sha256OfFile(const std::string& path) {
    auto fd = Fd::open(path, O_RDONLY);
    if (!fd) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const auto n = fd->readSome(buffer);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), *n) != 1) return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace Engine
