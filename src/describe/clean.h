#pragma once
// Clean-up of any text for use in a file name.
#include <string>

namespace Engine {

// `s` without the characters a name may not hold (\ / : * ? " < > |) and without control
// characters, every white-space run folded to one space, and spaces, dots and hyphens
// trimmed from both ends. Then what text read off a screen or a page leaves behind goes too:
// invisible format characters (bidirectional controls, zero-width spaces, a byte-order mark,
// joiners that join nothing), "www." and ".com", ".org", ".net" of web addresses, quotes and
// brackets that open without closing or close without opening, and debris at either end
// (bullets, arrows, marks such as ® and ©, a lone quote, a dollar sign before a word). Cleaning
// a cleaned text changes nothing.
std::string clean(const std::string& s);

}  // namespace Engine
