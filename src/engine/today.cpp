/*
 * Formats the clock's time at the moment of the call.
 */
#include "engine/today.h"

#include "settings/date_style.h"

namespace Engine {

std::string today() { return formatDate(Clock::now(), "yyyy-MM-dd"); }

}  // namespace Engine
