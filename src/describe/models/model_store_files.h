#pragma once
// What the finding of models (model_store.cpp) and their download (model_fetch.cpp) share:
// the private folders, the lock files and the stamp of verified copies (model_store.h).
#include <string>

#include "base/fd.h"
#include "describe/models/model_store.h"

namespace Engine::ModelFiles {

// Creates `dir` and its missing parents, each new one 0700. False when it is not a folder
// afterwards.
bool makePrivateFolders(const std::string& dir);

// An exclusive flock on `path` (created 0600, never through a link) for the life of the
// object, waited for; holds nothing when the file cannot be opened.
class FileLock {
public:
    explicit FileLock(const std::string& path);

private:
    Fd fd_;  // closing it releases the lock
};

// Whether the file at `path` is a usable copy of `model`: the pinned size, and the pinned
// SHA-256 by its stamp, else by a full check that is then recorded (after `prepare`).
bool usable(const HubModel& model, const std::string& path);

// Records in the stamp that the file at `path`, as it is now, has the SHA-256 `sha256`.
void recordStamp(const HubModel& model, const std::string& path, const std::string& sha256);

}  // namespace Engine::ModelFiles
