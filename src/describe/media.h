#pragma once
// Media duration through libavformat.
#include <optional>
#include <string>

namespace Engine {

// The duration of the audio or video file at `path` in seconds, read by libavformat's
// container reader `container` ("mov", "matroska", "ogg", "wav") and no other, from the local
// file only: the file's content chooses neither another reader nor another file or address.
// The length is what the container's header states, else that of its longest stream, else
// (a recording streamed to disk, or cut short when its recorder stopped: the header never got
// its length) from its first packet to the end of the last packets in its final 8 MiB.
// Bounded: at most 32 MiB read and 10 seconds spent on one file. Nothing when the file cannot
// be opened by that reader or no finite, non-negative length is found.
std::optional<double> mediaDuration(const std::string& path, const char* container);

}  // namespace Engine
