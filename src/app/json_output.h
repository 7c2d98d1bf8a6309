#pragma once
// The one way the commands write --json output: one document, indented by two spaces, and
// text that is not valid UTF-8 written with U+FFFD in place of each bad byte sequence rather
// than failing.
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

namespace Cli {

// Writes `document` and a line break to `out`.
void writeJson(std::ostream& out, const nlohmann::json& document);

// The value, or null when it is absent.
template <typename T>
nlohmann::json orNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace Cli
