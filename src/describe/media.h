#pragma once
// Media duration through libavformat.
#include <optional>
#include <string>

namespace Engine {

// The duration of the audio or video file in seconds, from its container's header (or, when
// the container gives none, its longest stream); nothing when the file cannot be opened as
// media or states no finite, non-negative duration.
std::optional<double> mediaDuration(const std::string& path);

}  // namespace Engine
