#pragma once
// A one-line progress display on a terminal: "Analysing 3 of 10: Screenshot….png".
#include <iosfwd>
#include <string>

#include "engine/sweep.h"

namespace Cli {

// A progress callback that redraws one line on `err` when `enabled`, or does nothing.
Engine::Progress progressLine(std::ostream& err, bool enabled);

// Clears the progress line again.
void clearProgress(std::ostream& err, bool enabled);

}  // namespace Cli
