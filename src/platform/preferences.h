#pragma once
// Small per-user preferences (what the desktop remembers between starts, not settings the
// user edits): a JSON object in $XDG_CONFIG_HOME/Quillory/preferences.json.
#include <optional>
#include <string>

namespace Preferences {

std::string file();

// The string stored under `key`, if any.
std::optional<std::string> string(const std::string& key);

// Stores `value` under `key`, replacing the file atomically. Failures are ignored.
void setString(const std::string& key, const std::string& value);

}  // namespace Preferences
