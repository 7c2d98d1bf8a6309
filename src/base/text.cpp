#include "base/text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine {
namespace {

// Eight bytes at a time: texts of whole files are checked and lower-cased with these, and
// most text is ASCII.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

std::uint64_t load(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Compiled patterns, keyed by flags and pattern text. A RegexPattern is immutable once
// built and may be shared between threads; each call makes its own matcher.
class PatternCache {
public:
    const icu::RegexPattern* get(std::string_view pattern, bool ci) {
        std::string key;
        key.reserve(pattern.size() + 1);
        key += ci ? 'i' : 'c';
        key += pattern;
        {
            std::shared_lock lock(mutex_);
            if (auto it = map_.find(key); it != map_.end()) return it->second.get();
        }
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
            ci ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
        if (U_FAILURE(status)) compiled.reset();
        std::unique_lock lock(mutex_);
        auto [it, inserted] = map_.try_emplace(std::move(key), std::move(compiled));
        return it->second.get();
    }

private:
    std::shared_mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<icu::RegexPattern>> map_;
};

PatternCache& patterns() {
    static PatternCache cache;
    return cache;
}

icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// One character break iterator per thread, cloned from a shared prototype.
icu::BreakIterator* graphemes() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) b.reset();
        return b;
    }();
    return it.get();
}

// Start of the path extension within `path`, or npos. Mirrors the platform's reading: the
// last component's final dot, unless that dot begins the component.
std::size_t extensionStart(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::size_t compStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < compStart || dot == compStart) return std::string_view::npos;
    return dot + 1;
}

std::string_view trimTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

bool has(std::string_view s, std::string_view pattern, bool ci) {
    const icu::RegexPattern* p = patterns().get(pattern, ci);
    if (!p) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toUnicode(s);
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(text, status));
    if (U_FAILURE(status)) return false;
    const bool found = m->find(status);
    return U_SUCCESS(status) && found;
}

std::vector<std::string> all(std::string_view s, std::string_view pattern) {
    std::vector<std::string> out;
    const icu::RegexPattern* p = patterns().get(pattern, false);
    if (!p) return out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toUnicode(s);
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(text, status));
    if (U_FAILURE(status)) return out;
    while (m->find(status) && U_SUCCESS(status)) out.push_back(toUtf8(m->group(status)));
    return out;
}

std::string replaceAll(std::string_view s, std::string_view pattern, std::string_view replacement, bool ci) {
    const icu::RegexPattern* p = patterns().get(pattern, ci);
    if (!p) return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toUnicode(s);
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(text, status));
    if (U_FAILURE(status)) return std::string(s);
    // ICU reads "$" and "\\" in a replacement as group references and escapes.
    icu::UnicodeString literal;
    const icu::UnicodeString raw = toUnicode(replacement);
    for (int32_t i = 0; i < raw.length(); ++i) {
        const UChar c = raw.charAt(i);
        if (c == u'$' || c == u'\\') literal.append(u'\\');
        literal.append(c);
    }
    const icu::UnicodeString out = m->replaceAll(literal, status);
    return U_SUCCESS(status) ? toUtf8(out) : std::string(s);
}

std::string lastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    if (path == "/") return "/";
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ext(std::string_view path) {
    path = trimTrailingSlashes(path);
    const std::size_t start = extensionStart(path);
    return start == std::string_view::npos ? std::string() : std::string(path.substr(start));
}

std::string withoutTrailingSpaces(std::string_view name) {
    const std::size_t end = name.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string() : std::string(name.substr(0, end + 1));
}

std::string base(std::string_view path) {
    path = trimTrailingSlashes(path);
    const std::size_t start = extensionStart(path);
    if (start != std::string_view::npos) path = path.substr(0, start - 1);
    return lastPathComponent(path);
}

std::string parentPath(std::string_view path) {
    path = trimTrailingSlashes(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string replaceLiteral(std::string s, std::string_view what, std::string_view with) {
    if (what.empty()) return s;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

std::string abbreviateHome(const std::string& path, const std::string& home) { return replaceLiteral(path, home, "~"); }

bool isAscii(std::string_view s) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) any |= load(s.data() + i);
    for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
    return (any & highBits) == 0;
}

// Eight bytes at a time: the additions work on each byte's low seven bits, so that none
// carries into the next byte, and a byte with its high bit set (part of a UTF-8 sequence) is
// left alone.
void asciiLowerInPlace(std::string& s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w = load(s.data() + i);
        const std::uint64_t low = w & ~highBits;
        const std::uint64_t aboveZ = low + ones * (0x7f - 'Z');
        const std::uint64_t fromA = low + ones * (0x80 - 'A');
        w |= ((fromA ^ aboveZ) & ~w & highBits) >> 2;
        std::memcpy(s.data() + i, &w, sizeof w);
    }
    for (; i < s.size(); ++i)
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    asciiLowerInPlace(out);
    return out;
}

std::string_view trimBlanks(std::string_view s, Blanks blanks) {
    if (blanks == Blanks::Ascii) {
        constexpr std::string_view ascii = " \t\n\v\f\r";
        const std::size_t begin = s.find_first_not_of(ascii);
        if (begin == std::string_view::npos) return s.substr(s.size());
        return s.substr(begin, s.find_last_not_of(ascii) - begin + 1);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isblank(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isblank(c)) break;
        end = previous;
    }
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string lower(std::string_view s) {
    // Full lower-casing maps ASCII to ASCII as the plain table does.
    if (isAscii(s)) return asciiLower(s);
    icu::UnicodeString u = toUnicode(s);
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string nfc(std::string_view s) {
    if (isAscii(s)) return std::string(s);  // no ASCII character decomposes or combines
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(s);
    const icu::UnicodeString u = toUnicode(s);
    if (n->isNormalized(u, status) && U_SUCCESS(status)) return std::string(s);
    status = U_ZERO_ERROR;
    const icu::UnicodeString out = n->normalize(u, status);
    return U_SUCCESS(status) ? toUtf8(out) : std::string(s);
}

std::size_t charCount(std::string_view s) {
    icu::BreakIterator* it = graphemes();
    const icu::UnicodeString u = toUnicode(s);
    if (!it) return static_cast<std::size_t>(u.countChar32());
    it->setText(u);
    std::size_t n = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++n;
    return n;
}

std::string prefixChars(std::string_view s, std::size_t n) {
    icu::BreakIterator* it = graphemes();
    const icu::UnicodeString u = toUnicode(s);
    if (!it) return toUtf8(u.tempSubString(0, u.moveIndex32(0, static_cast<int32_t>(n))));
    it->setText(u);
    int32_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t p = it->next();
        if (p == icu::BreakIterator::DONE) return toUtf8(u);
        end = p;
    }
    return toUtf8(u.tempSubString(0, end));
}

bool isValidUtf8(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < length) {
        // Runs of ASCII, thirty-two bytes at a time.
        if (length - i >= 32) {
#if defined(__SSE2__)
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
            const bool ascii = _mm_movemask_epi8(_mm_or_si128(a, b)) == 0;
#else
            std::uint64_t w[4];
            std::memcpy(w, bytes + i, 32);
            const bool ascii = ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0;
#endif
            if (ascii) {
                i += 32;
                continue;
            }
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace Engine
