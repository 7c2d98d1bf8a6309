#pragma once
// Small JPEG copies of pictures, as sent to the remote description service.
#include <optional>
#include <string>

namespace Engine {

// The picture at `path` (its first frame or page), orientation applied, scaled down so that
// its longer side is at most `maxPixels` (never enlarged), transparency laid on white, and
// encoded as JPEG at `quality` (1 to 100) without metadata. Nothing when the file cannot be
// decoded or encoded.
std::optional<std::string> jpegThumbnail(const std::string& path, int maxPixels, int quality);

}  // namespace Engine
