#pragma once
// Bitmap: one decoded picture handed from the thumbnail and page-rendering back ends to text
// recognition and classification, with what the file itself said about where it came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

// What an image file says about its origin, read from its metadata (never from pixels).
struct ImageOrigin {
    std::string software;       // the PNG "Software" text or the Exif Software tag, if any
    bool cameraExif = false;    // the file names a camera maker or model in its Exif data
    bool documentPage = false;  // rendered from a document's page, not read from a picture
};

// 8-bit sRGB, three bytes a pixel, rows top to bottom without padding.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    ImageOrigin origin;

    bool empty() const { return width <= 0 || height <= 0 || rgb.empty(); }
    const std::uint8_t* pixel(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    }
};

}  // namespace Engine
