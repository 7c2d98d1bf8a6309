#pragma once
// Whether the data folder and the rename log can be used at all. A sweep that cannot write
// its log renames nothing, and one whose data folder is unusable remembers nothing; both say
// why in one sentence instead of counting every file as skipped for safety.
#include <optional>
#include <string>

#include "settings/settings.h"

namespace Engine {

// The first of these that holds, as a sentence naming the path and the reason, else nothing:
//   the data folder is missing and cannot be made, is not a folder, or cannot be written:
//     "The data folder cannot be used: PATH (REASON)."
//   the rename log is not a regular file, or cannot be opened for appending; or, while it
//   does not exist, its folder is missing or cannot be written:
//     "The rename log cannot be written: PATH (REASON)."
// Creates nothing and never blocks (a FIFO is not opened for writing).
std::optional<std::string> storageProblem(const Settings& settings);

}  // namespace Engine
