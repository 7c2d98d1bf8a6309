#pragma once
// Image thumbnails through libvips: the whole image decoded with shrink-on-load, scaled so its
// longer side is at most `maxSide`, turned upright by its orientation tag, flattened on white
// and converted to 8-bit sRGB. Embedded thumbnails are never used. Only the decoders of PNG,
// JPEG, HEIF, WebP, GIF and TIFF are used, whatever the file's content.
#include <optional>
#include <string>

#include "describe/vision/bitmap.h"

namespace Engine {

// Images with more pixels than this are refused as undecodable, before any pixel is read.
inline constexpr double kMaxImagePixels = 200e6;

// The thumbnail of image 0 (the first frame or page) of the file, with what its metadata says
// of its origin; nothing when the file cannot be decoded.
std::optional<Bitmap> thumbnail(const std::string& path, int maxSide = 1600);

// Sets up libvips once per process (safe from any thread); false when it could not start.
// Called by the functions above and by jpegThumbnail, so that libvips starts one way only.
bool startImageLibrary();

}  // namespace Engine
