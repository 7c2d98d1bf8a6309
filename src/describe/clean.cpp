#include "describe/clean.h"

#include "engine/text.h"

namespace Engine {

std::string clean(const std::string& s) {
    // Control characters other than white space go with the forbidden ones; tabs and line
    // breaks become spaces with the other white-space runs.
    std::string out = replaceAll(s, R"([\\/:*?"<>|]|[\p{Cc}&&[^\p{White_Space}]])", "");
    out = replaceAll(out, R"(\s+)", " ");
    const auto trimmed = [](char c) { return c == ' ' || c == '.' || c == '-'; };
    std::size_t begin = 0, end = out.size();
    while (begin < end && trimmed(out[begin])) ++begin;
    while (end > begin && trimmed(out[end - 1])) --end;
    return out.substr(begin, end - begin);
}

}  // namespace Engine
