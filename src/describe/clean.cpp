#include "describe/clean.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace Engine {
namespace {

// Compiled once; each call makes its own matcher.
const icu::RegexPattern* compiled(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    auto* p = icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status);
    if (U_FAILURE(status)) {
        delete p;
        return nullptr;
    }
    return p;
}

icu::UnicodeString replaceAll(const icu::RegexPattern* pattern, const icu::UnicodeString& text,
                              const icu::UnicodeString& with) {
    if (!pattern) return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(text, status));
    if (U_FAILURE(status)) return text;
    icu::UnicodeString out = m->replaceAll(with, status);
    return U_SUCCESS(status) ? out : text;
}

bool trimmed(char16_t c) { return c == u' ' || c == u'.' || c == u'-'; }

}  // namespace

std::string clean(const std::string& s) {
    // Characters no name may hold, and control characters other than white space (white
    // space is folded below, so a tab or a line break still separates words).
    static const icu::RegexPattern* const disallowed = compiled(R"([\\/:*?"<>|]|[\p{Cc}--\s])");
    static const icu::RegexPattern* const whiteSpace = compiled(R"(\s+)");

    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    u = replaceAll(disallowed, u, icu::UnicodeString());
    u = replaceAll(whiteSpace, u, icu::UnicodeString(u' '));
    int32_t start = 0;
    int32_t end = u.length();
    while (start < end && trimmed(u.charAt(start))) ++start;
    while (end > start && trimmed(u.charAt(end - 1))) --end;
    std::string out;
    u.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

}  // namespace Engine
