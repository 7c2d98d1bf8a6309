#include "describe/documents/rtf_breaks.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Engine {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool breaksLine(std::string_view word) {
    static constexpr std::array<std::string_view, 6> kBreaks = {"line", "cell", "nestcell", "page", "column", "sect"};
    for (const auto b : kBreaks)
        if (word == b) return true;
    return false;
}

}  // namespace

std::string rtfWithBreaks(std::string_view rtf) {
    std::string out;
    out.reserve(rtf.size() + rtf.size() / 16);
    std::size_t i = 0;
    while (i < rtf.size()) {
        if (rtf[i] != '\\' || i + 1 >= rtf.size() || !isLetter(rtf[i + 1])) {
            // A plain byte, or a control symbol: "\\", "\{" and the like keep their second byte.
            const std::size_t n = rtf[i] == '\\' && i + 1 < rtf.size() ? 2 : 1;
            out.append(rtf.substr(i, n));
            i += n;
            continue;
        }
        // A control word: letters, an optional signed number, and one space that belongs to it.
        const std::size_t start = i++;
        while (i < rtf.size() && isLetter(rtf[i])) ++i;
        const std::string_view word = rtf.substr(start + 1, i - start - 1);
        const std::size_t numberStart = i;
        if (i < rtf.size() && rtf[i] == '-') ++i;
        while (i < rtf.size() && isDigit(rtf[i])) ++i;
        const std::string_view number = rtf.substr(numberStart, i - numberStart);
        if (i < rtf.size() && rtf[i] == ' ') ++i;
        out.append(rtf.substr(start, i - start));
        if (word == "bin") {
            // \binN: N bytes of raw data follow, which may hold anything, backslashes included.
            std::uint64_t length = 0;
            if (!number.starts_with('-'))
                for (const char c : number)
                    if (isDigit(c) && length < rtf.size()) length = length * 10 + std::uint64_t(c - '0');
            const std::size_t take = std::size_t(std::min<std::uint64_t>(length, rtf.size() - i));
            out.append(rtf.substr(i, take));
            i += take;
        } else if (breaksLine(word)) {
            out += "\\par ";
        }
    }
    return out;
}

}  // namespace Engine
