#pragma once
// Process-wide folders: the user's home and the data directory that holds settings.json,
// state.json and, by default, the rename log.
#include <optional>
#include <string>

namespace Paths {

// The user's home directory: $HOME (made absolute), else the password database entry.
std::string home();

// The data directory: $QUILLORY_DATA when it is an absolute path, else $XDG_DATA_HOME/Quillory,
// else ~/.local/share/Quillory. A relative $QUILLORY_DATA is set aside with one line on
// standard error; an empty one counts as unset. Computed once; created with its parents on
// first use, itself the user's alone (0700); a folder that exists keeps its mode. A failure to
// create it is ignored: later reads and writes then fail quietly.
std::string appSupport();

// `dir` joined with `name` by exactly one "/".
std::string join(const std::string& dir, const std::string& name);

// Test seams: fix the home or the data directory for the rest of the process (or until
// reset with std::nullopt). A data directory set here is created like the real one.
void setHomeForTesting(std::optional<std::string> home);
void setAppSupportForTesting(std::optional<std::string> dir);

}  // namespace Paths
