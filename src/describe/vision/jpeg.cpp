#include "describe/vision/jpeg.h"

#include <vips/vips.h>

#include "describe/vision/image.h"

namespace Engine {

std::optional<std::string> jpegThumbnail(const std::string& path, int maxPixels, int quality) {
    if (!startImageLibrary()) return std::nullopt;
    VipsImage* thumb = nullptr;
    if (vips_thumbnail(path.c_str(), &thumb, maxPixels, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    void* buffer = nullptr;
    size_t length = 0;
    const int failed =
        vips_jpegsave_buffer(thumb, &buffer, &length, "Q", quality, "strip", TRUE, "background", white, nullptr);
    vips_area_unref(VIPS_AREA(white));
    g_object_unref(thumb);
    if (failed != 0 || !buffer) {
        vips_error_clear();
        g_free(buffer);
        return std::nullopt;
    }
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

}  // namespace Engine
