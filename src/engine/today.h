#pragma once
#include <string>

namespace Engine {

// The day of a sweep: the current day as "yyyy-MM-dd" in the current time zone
// ("en_US_POSIX"). Log rows carry it and undo matches it.
std::string today();

}  // namespace Engine
