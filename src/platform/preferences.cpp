/*
 * Keeps string preferences in one JSON file in the user's configuration folder. Nothing is cached:
 * a read parses the file anew, and a write loads the whole object, sets one key and replaces the
 * file, which carries the other keys over.
 */
#include "platform/preferences.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/paths.h"

namespace Preferences {
namespace {

nlohmann::json load() {
    const auto text = readSmallFile(file());
    if (!text) return nlohmann::json::object();
    // With exceptions off, a syntax error gives a discarded value, which is not an object, so the
    // result is empty instead of a throw.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

}  // namespace

std::string file() {
    std::string config;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        config = x;
    else
        config = Paths::join(Paths::home(), ".config");
    return config + "/Quillory/preferences.json";
}

std::optional<std::string> string(const std::string& key) {
    const auto j = load();
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void setString(const std::string& key, const std::string& value) {
    auto j = load();
    j[key] = value;
    std::error_code ec;
    // An error here is not checked, as the write below then fails and is logged.
    std::filesystem::create_directories(std::filesystem::path(file()).parent_path(), ec);
    // The replace handler turns invalid UTF-8 into a replacement character where dump() would
    // otherwise throw.
    if (const auto saved =
            replaceFileAtomically(file(), j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        !saved)
        Log::failure("could not save the preferences to " + file(), saved.error());
}

}  // namespace Preferences
