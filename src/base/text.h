#pragma once
// Text helpers shared by the engine and the descriptions: ICU regular expressions, path
// readings with the platform's rules, case mapping, normal form and grapheme cuts.
// Patterns are ICU regular expressions; each distinct pattern is compiled once per process
// and the compiled form is shared by all threads.
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// True when `pattern` matches somewhere in `s`; `ci` ignores letter case. An uncompilable
// pattern matches nothing.
bool has(std::string_view s, std::string_view pattern, bool ci = false);

// Every match of `pattern` in `s`, left to right, non-overlapping, case counting. An
// uncompilable pattern gives no matches.
std::vector<std::string> all(std::string_view s, std::string_view pattern);

// `s` with every match of `pattern` replaced by `replacement`, taken literally; `ci` ignores
// letter case. An uncompilable pattern leaves `s` unchanged.
std::string replaceAll(std::string_view s, std::string_view pattern, std::string_view replacement, bool ci = false);

// Path readings. The last component ignores trailing slashes ("/a/b/" -> "b"). The extension
// is the part of the last component after its final ".", none when that dot starts the
// component (".profile"); `base` is the last component without the extension and its dot.
std::string lastPathComponent(std::string_view path);
std::string ext(std::string_view path);
std::string base(std::string_view path);
// A name without the spaces and tabs at its end: "budget.bin " -> "budget.bin", so that the
// extension of such a name is "bin".
std::string withoutTrailingSpaces(std::string_view name);
// The path without its last component ("/a/b.txt" -> "/a"; "/a" -> "/").
std::string parentPath(std::string_view path);

// `s` with every occurrence of the literal `what` replaced by `with` (no pattern).
std::string replaceLiteral(std::string s, std::string_view what, std::string_view with);

// `path` with every occurrence of `home` written as "~" (nothing when home is empty).
std::string abbreviateHome(const std::string& path, const std::string& home);

// True when every byte of `s` is below 0x80 (ASCII).
bool isAscii(std::string_view s);

// `s` with its ASCII capitals lower-cased and every other byte as it was, so that UTF-8 text
// stays UTF-8: "Don’T ÉTÉ" -> "don’t ÉtÉ".
void asciiLowerInPlace(std::string& s);
std::string asciiLower(std::string_view s);

// Which characters trimBlanks takes off the ends of a text.
enum class Blanks {
    // The tab and Unicode's space separators (U+0020, U+00A0, U+2000 to U+200A, U+3000 ...),
    // as ICU's u_isblank tells them; no line break is one.
    InLine,
    // ASCII white space: space, tab, line feed, carriage return, form feed, vertical tab.
    Ascii,
};
// `s` without the blanks at its ends. Bytes that are not well-formed UTF-8 are no blanks.
std::string_view trimBlanks(std::string_view s, Blanks blanks = Blanks::InLine);

// The `parts` with `separator` between each two ("a", "b" -> "a, b"); empty for no parts.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Unicode full lower-casing with no locale.
std::string lower(std::string_view s);

// Canonical composition (NFC).
std::string nfc(std::string_view s);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t charCount(std::string_view s);

// The first `n` user-perceived characters of `s` (all of it when it has fewer).
std::string prefixChars(std::string_view s, std::size_t n);

// True when `s` is well-formed UTF-8.
bool isValidUtf8(std::string_view s);

}  // namespace Engine
