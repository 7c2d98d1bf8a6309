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

// ASCII text `s` (isAscii) with its capitals lower-cased.
void asciiLowerInPlace(std::string& s);
std::string asciiLower(std::string_view s);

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
