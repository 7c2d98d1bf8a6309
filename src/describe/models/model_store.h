#pragma once
// The model store: model weights the analysis downloads once, on the user's request, from the
// Hugging Face hub, and where it finds them afterwards.
//
// Each downloadable model is pinned: its repository, commit, file, byte size and SHA-256 are
// ours, never a server's, so a name or a path never comes from outside. The file is fetched
// from https://huggingface.co/<repo>/resolve/<commit>/<file> into
//
//   $XDG_CACHE_HOME/quillory/models/<repo name after the slash>/<file>
//
// (~/.cache/quillory/models/... when XDG_CACHE_HOME is unset, empty or relative), with folders
// made 0700. Finding looks first in the folders the user names ($QUILLORY_MODELS, then the
// `modelsFolder` setting, each as <folder>/<file> and <folder>/<repo name>/<file>), then in the
// cache, and never downloads.
//
// A file is usable when it has the pinned size and its SHA-256 was checked. Checking 605 MB on
// every start of every analysis worker would take seconds each, so a verified file is recorded
// in a stamp beside the cache's copy (verifiedStampPath), one line per verified path:
//
//   <size> <mtime_ns> <ctime_ns> <device> <inode> <sha256> <path>
//
// A file whose size, times, device and inode still match its line, with the pinned SHA-256, is
// trusted without reading it; any change to it (a write, a copy over it, touch) changes its
// ctime, and the next find checks it in full again.
//
// A fetch (fetchHubModel) writes <dest>.part, resuming a .part an earlier fetch left, checks
// the whole file's size and SHA-256, and only then renames it into place. Two fetches of one
// model at once take turns on a lock file beside it; the second then finds the first's file.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace Engine {

// A model the analysis downloads from the hub.
struct HubModel {
    std::string_view id;       // "photo-labels"
    std::string_view title;    // as `quillory models` names it
    std::string_view repo;     // "owner/name" on the hub
    std::string_view commit;   // the pinned commit, 40 hex digits
    std::string_view file;     // the file's name in the repository (no folders)
    std::uint64_t size = 0;    // its size in bytes
    std::string_view sha256;   // its SHA-256, lower-case hex
    std::string_view licence;  // SPDX name of the weights' licence
    // Run once the file is verified: after a fetch, and when a find checks a file in full (a
    // file placed by hand, or changed since its stamp); the stamp is written only after it
    // succeeded. It makes what is derived from the file (converted weights, say) and must be
    // quick when that is there already. May be null. Returns false with a message on failure.
    bool (*prepare)(const std::string& downloadedPath, std::string& error) = nullptr;
};

// The photo classifier's image encoder: CLIP ViT-B/32 with OpenAI's weights, as timm publishes
// them.
const HubModel& photoLabelModel();

// Every downloadable model, in the order `quillory models` lists them.
std::span<const HubModel* const> hubModels();

// The size in whole megabytes (10^6 bytes, rounded), as messages give it: 605 for 605143284.
std::uint64_t megabytes(std::uint64_t bytes);

// ---- Where models live (local only) ----

// Sets the `modelsFolder` setting for this process (empty: none); searched after
// $QUILLORY_MODELS. Safe from any thread.
void setModelsFolder(std::string folder);
std::string modelsFolder();

// $XDG_CACHE_HOME/quillory/models, else $HOME/.cache/quillory/models.
std::string modelsCache();

// Where a fetch puts `model`: modelsCache()/<repo name>/<file>.
std::string hubModelDownloadPath(const HubModel& model);

// The stamp of verified copies of `model`, beside its download path.
std::string verifiedStampPath(const HubModel& model);

// The path of a usable copy of `model` (right size, SHA-256 checked once and recorded), in
// the order: $QUILLORY_MODELS, modelsFolder(), the cache. Nothing when there is none. May read
// a whole file and write its stamp (and run `prepare`); never downloads. Two processes that
// find one unchecked file at once check it one after the other, the second by the stamp.
std::optional<std::string> findHubModel(const HubModel& model);

// The SHA-256 of the file at `path` in lower-case hex; nothing when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);

// ---- Downloading ----

// The hub's address, used when QUILLORY_MODELS_URL is not set.
inline constexpr std::string_view defaultHubUrl = "https://huggingface.co";

// The address of `model` under `base` (<base>/<repo>/resolve/<commit>/<file>), or nothing when
// `base` is malformed or neither HTTPS nor plain HTTP to a loopback address. Without `base`:
// $QUILLORY_MODELS_URL when set and not empty (for tests), else defaultHubUrl.
std::optional<std::string> hubModelUrl(const HubModel& model, const std::string& base);
std::optional<std::string> hubModelUrl(const HubModel& model);

// Why a fetch failed, besides the system's own errors (a folder or file that cannot be made).
enum class FetchError {
    badAddress = 1,  // QUILLORY_MODELS_URL is not an address a download may use
    unreachable,     // no connection (offline, refused, no such host, TLS failure)
    refused,         // the server answered with an error status or an unusable redirect
    interrupted,     // the transfer stopped part way; the .part is kept for the next fetch
    wrongFile,       // the file has the wrong size or checksum; nothing was kept
    prepareFailed,   // the file is in place, but its `prepare` step failed
};
const std::error_category& fetchErrorCategory();
inline std::error_code make_error_code(FetchError e) { return {static_cast<int>(e), fetchErrorCategory()}; }

// Called while a fetch downloads: bytes of the file there so far (a resumed part counted), and
// the file's whole size.
using FetchProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Downloads `model` to hubModelDownloadPath(), resuming an earlier .part (an HTTP Range from
// its size; a server that answers 200 to it, a 416, or a .part larger than the file start
// again from zero), verifies the size and SHA-256, renames it into place, records the stamp
// and runs `prepare`. Gives the path; already there and verified, it downloads nothing.
// Redirects are followed only to HTTPS addresses (to plain HTTP only on a loopback address,
// and only when the address itself is one). A connection that cannot be made in 30 seconds, or
// that brings no byte for 30 seconds, ends the fetch. On failure `why`, when given, holds one
// line for the user, naming what failed ("could not reach huggingface.co: ..."; for a
// mismatch, the expected and the actual checksum); it never holds anything secret.
Result<std::string> fetchHubModel(const HubModel& model, const FetchProgress& progress = {},
                                  std::string* why = nullptr);

}  // namespace Engine

template <>
struct std::is_error_code_enum<Engine::FetchError> : std::true_type {};
