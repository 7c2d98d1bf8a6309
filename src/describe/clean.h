#pragma once
// Clean-up of any text for use in a file name.
#include <string>

namespace Engine {

// `s` without the characters a name may not hold (\ / : * ? " < > |) and without control
// characters, every white-space run folded to one space, and spaces, dots and hyphens
// trimmed from both ends.
std::string clean(const std::string& s);

}  // namespace Engine
