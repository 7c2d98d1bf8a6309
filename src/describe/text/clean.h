#pragma once
// Clean-up of any text for use in a file name.
#include <string>

namespace Engine {

// `s` without the characters a name may not hold (\ / : * ? " < > |), without control
// characters and without invisible format characters (bidirectional controls, zero-width
// spaces, a byte-order mark, joiners that join nothing: they can make a name display as
// another), every white-space run folded to one space, and spaces, dots and hyphens trimmed
// from both ends. Safe for any name, the user's own included. Cleaning a cleaned text changes
// nothing.
std::string clean(const std::string& s);

// clean, and then what text read off a screen or a page, or written by the remote service,
// leaves behind goes too: "www." and ".com", ".org", ".net" of web addresses, quotes and
// brackets that open without closing or close without opening, and debris at either end
// (bullets, arrows, marks such as ® and ©, a lone quote, a dollar sign before a word). For
// descriptions only: a name the user chose keeps such characters. Cleaning again changes
// nothing.
std::string cleanDescription(const std::string& s);

}  // namespace Engine
