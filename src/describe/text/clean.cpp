#include "describe/text/clean.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace Engine {
namespace {

// Invisible characters that only steer how text is shown: bidirectional marks, embeddings,
// overrides and isolates (which make a name display reversed), the zero-width space and word
// joiner, and the byte-order mark.
constexpr std::string_view kFormatPattern = R"([\u200B\u200E\u200F\u202A-\u202E\u2060\u2066-\u2069\uFEFF])";
// The zero-width joiner and non-joiner matter only between two letters, marks or emoji (an
// emoji sequence, or the letters of a script that needs them); anywhere else they are debris.
constexpr std::string_view kStrayJoinerPattern =
    R"((?<![\p{L}\p{M}\p{N}\p{So}\p{Sk}])[\u200C\u200D]|[\u200C\u200D](?![\p{L}\p{M}\p{N}\p{So}\p{Sk}]))";
// What is left of a web address once a recogniser or a phrase has cut it up: "www." before a
// name and the ".com", ".org" or ".net" after one.
constexpr std::string_view kAddressPartPattern =
    R"((?<![\p{L}\p{N}])(?:www\.)+|(?<=[\p{L}\p{N}])\.(?:com|org|net)(?![\p{L}\p{N}_\-]|\.[\p{L}\p{N}]))";

bool letterOrDigit(UChar32 c) { return u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK); }

// The closing quotes or brackets that may end what `open` starts; none when it opens nothing.
std::u16string closersOf(UChar32 open) {
    switch (open) {
        case u'“': return u"”";
        case u'‘': return u"’";
        case u'„': return u"“”";
        case u'‚': return u"‘’";
        case u'«': return u"»";
        case u'‹': return u"›";
        default: break;
    }
    if (u_getIntPropertyValue(open, UCHAR_BIDI_PAIRED_BRACKET_TYPE) == U_BPT_OPEN)
        return std::u16string(1, char16_t(u_getBidiPairedBracket(open)));
    return {};
}

// Quotes that may close something: “ and ‘ close German quotes („…“, ‚…‘).
bool closer(UChar32 c) {
    return c == u'”' || c == u'“' || c == u'‘' || c == u'»' || c == u'›' ||
           u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE) == U_BPT_CLOSE;
}

// Quotes and brackets that open without closing or close without opening. A right single
// quotation mark is an apostrophe unless a left one is open.
icu::UnicodeString withoutUnbalanced(const icu::UnicodeString& s) {
    struct Open {
        int32_t at;
        std::u16string closers;
    };
    std::vector<Open> open;
    std::vector<int32_t> unbalanced;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        // A quote that may both close and open („…“) closes first.
        if (c > 0xFFFF) continue;  // every quote and paired bracket is in the first plane
        if (!open.empty() && open.back().closers.find(char16_t(c)) != std::u16string::npos) {
            open.pop_back();
            continue;
        }
        if (std::u16string closers = closersOf(c); !closers.empty()) {
            open.push_back({i, std::move(closers)});
            continue;
        }
        if (c == u'’' || !closer(c)) continue;
        std::size_t match = open.size();
        while (match > 0 && open[match - 1].closers.find(char16_t(c)) == std::u16string::npos) --match;
        if (match == 0) {
            unbalanced.push_back(i);
            continue;
        }
        for (std::size_t k = match; k < open.size(); ++k) unbalanced.push_back(open[k].at);
        open.resize(match - 1);
    }
    for (const auto& o : open) unbalanced.push_back(o.at);
    if (unbalanced.empty()) return s;
    std::vector<bool> drop(std::size_t(s.length()), false);
    for (int32_t at : unbalanced) drop[std::size_t(at)] = true;
    icu::UnicodeString out;
    for (int32_t i = 0; i < s.length(); ++i)
        if (!drop[std::size_t(i)]) out.append(s.charAt(i));
    return out;
}

// Whether the code point `c` at one end of a text, next to `inner` (the code point beside it,
// or U_SENTINEL), is debris there: white space, dots, hyphens, bullets, arrows, marks such
// as ® and ©, a lone straight quote, and currency or maths signs not attached to a number or
// word. Brackets and quotes were balanced before.
bool debris(UChar32 c, UChar32 inner, bool atStart, bool pairedStraightQuote) {
    if (u_isUWhiteSpace(c) || c == '.' || c == '-') return true;
    const int32_t mask = U_GET_GC_MASK(c);
    if (mask & (U_GC_PS_MASK | U_GC_PE_MASK | U_GC_PI_MASK | U_GC_PF_MASK)) {
        // What is left is balanced: an opening one at the start and a closing one at the end
        // belong to a pair. A closing single quote ends a word as an apostrophe ("students’").
        if (atStart) return closersOf(c).empty();
        return c == u'’' ? !letterOrDigit(inner) : !closer(c);
    }
    if (c == '\'') return !pairedStraightQuote;
    if (mask & U_GC_SO_MASK) return !u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
    if (mask & U_GC_SK_MASK) return !u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER);
    if (mask & (U_GC_SM_MASK | U_GC_SC_MASK)) return atStart ? !u_isdigit(inner) : !letterOrDigit(inner);
    if (mask & (U_GC_PD_MASK | U_GC_PC_MASK)) return true;
    if (mask & U_GC_PO_MASK) {
        if (atStart) return !((c == '#' || c == '@' || c == u'¿' || c == u'¡') && letterOrDigit(inner));
        return !((c == '!' || c == '%') && letterOrDigit(inner));
    }
    return false;
}

// Trims debris from both ends.
icu::UnicodeString trimDebris(const icu::UnicodeString& s) {
    int32_t begin = 0, end = s.length();
    const bool quoted = end >= 2 && s.charAt(0) == '\'' && s.charAt(end - 1) == '\'';
    while (begin < end) {
        const int32_t next = s.moveIndex32(begin, 1);
        const UChar32 inner = next < end ? s.char32At(next) : U_SENTINEL;
        if (!debris(s.char32At(begin), inner, true, quoted)) break;
        begin = next;
    }
    while (end > begin) {
        const int32_t last = s.moveIndex32(end, -1);
        const UChar32 c = s.char32At(last);
        // A run of maths signs attached to a word ("C++") stays whole.
        int32_t runStart = last;
        if (U_GET_GC_MASK(c) & U_GC_SM_MASK)
            while (runStart > begin && (U_GET_GC_MASK(s.char32At(s.moveIndex32(runStart, -1))) & U_GC_SM_MASK))
                runStart = s.moveIndex32(runStart, -1);
        const UChar32 inner = runStart > begin ? s.char32At(s.moveIndex32(runStart, -1)) : U_SENTINEL;
        if (!debris(c, inner, false, quoted)) break;
        end = last;
    }
    return icu::UnicodeString(s, begin, end - begin);
}

// `s` without spaces, dots and hyphens at either end.
std::string withoutEnds(const std::string& s) {
    const auto trimmed = [](char c) { return c == ' ' || c == '.' || c == '-'; };
    std::size_t begin = 0, end = s.size();
    while (begin < end && trimmed(s[begin])) ++begin;
    while (end > begin && trimmed(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The three plain steps: no character a name may not hold or control character, white space
// folded, and no space, dot or hyphen at either end.
std::string plainSteps(const std::string& s) {
    // Control characters other than white space go with the forbidden ones; tabs and line
    // breaks become spaces with the other white-space runs.
    std::string out = replaceAll(s, R"([\\/:*?"<>|]|[\p{Cc}&&[^\p{White_Space}]])", "");
    return withoutEnds(replaceAll(out, R"(\s+)", " "));
}

// Invisible format characters, which no name needs and which can make one display as
// another ("…team \u202Egnp.pdf" shows as "…team fdp.png").
std::string withoutFormatCharacters(const std::string& s) {
    return replaceAll(replaceAll(s, kFormatPattern, ""), kStrayJoinerPattern, "");
}

// The mends for text read off a screen or a page: pieces of web addresses, unbalanced quotes
// and brackets, and debris at the ends.
std::string mended(const std::string& s) {
    std::string out = replaceAll(withoutFormatCharacters(s), kAddressPartPattern, "", true);
    icu::UnicodeString u = trimDebris(withoutUnbalanced(icu::UnicodeString::fromUTF8(out)));
    std::string utf8;
    u.toUTF8String(utf8);
    return plainSteps(utf8);
}

}  // namespace

std::string clean(const std::string& s) {
    // Printable ASCII holds no control, format or joining character and no white space but
    // the space, so the steps come down to taking the forbidden characters away, folding
    // runs of spaces and trimming the ends: done here without a pattern.
    if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        std::string out;
        out.reserve(s.size());
        for (const char c : s) {
            if (std::string_view(R"(\/:*?"<>|)").find(c) != std::string_view::npos) continue;
            if (c == ' ' && !out.empty() && out.back() == ' ') continue;
            out += c;
        }
        return withoutEnds(out);
    }
    // Taking a format character away can leave a space or dot at an end, so the plain steps
    // come again after it.
    return plainSteps(withoutFormatCharacters(plainSteps(s)));
}

std::string cleanDescription(const std::string& s) {
    std::string out = clean(s);
    // Each mend only takes characters away, and one may expose another (a bracket left at an
    // end once a symbol goes), so they are repeated until nothing changes.
    for (int pass = 0; pass < 16; ++pass) {
        std::string next = mended(out);
        if (next == out) break;
        out = std::move(next);
    }
    return out;
}

}  // namespace Engine
