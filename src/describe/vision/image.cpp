#include "describe/vision/image.h"

#include <vips/vips.h>

#include <memory>
#include <string_view>

#include "base/spawn_attributes.h"

namespace Engine {
namespace {

struct Unref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// Replaces `img` by the result of a libvips operation, or clears it on failure.
template <typename Op>
void step(Image& img, Op op) {
    if (!img) return;
    VipsImage* out = nullptr;
    if (op(img.get(), &out) != 0) {
        vips_error_clear();
        img.reset();
        return;
    }
    img.reset(out);
}

// libvips shows Exif strings as "value (description, format, count, bytes)".
std::string exifValue(VipsImage* img, const char* field) {
    if (vips_image_get_typeof(img, field) == 0) return {};
    const char* s = nullptr;
    if (vips_image_get_string(img, field, &s) != 0 || !s) {
        vips_error_clear();
        return {};
    }
    std::string_view v(s);
    if (const auto cut = v.find(" ("); cut != std::string_view::npos) v = v.substr(0, cut);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return std::string(v);
}

// PNG text chunks appear as "png-comment-N-Keyword".
void* findPngSoftware(VipsImage* img, const char* name, GValue*, void* out) {
    const std::string_view n(name);
    constexpr std::string_view prefix = "png-comment-";
    constexpr std::string_view suffix = "-Software";
    const char* s = nullptr;
    if (n.size() > prefix.size() + suffix.size() && n.starts_with(prefix) && n.ends_with(suffix)) {
        if (vips_image_get_string(img, name, &s) == 0 && s)
            *static_cast<std::string*>(out) = s;
        else
            vips_error_clear();
    }
    return nullptr;
}

ImageOrigin readOrigin(VipsImage* img) {
    ImageOrigin origin;
    vips_image_map(img, findPngSoftware, &origin.software);
    if (origin.software.empty()) origin.software = exifValue(img, "exif-ifd0-Software");
    origin.cameraExif = !exifValue(img, "exif-ifd0-Make").empty() || !exifValue(img, "exif-ifd0-Model").empty();
    return origin;
}

// Decoders of the listed picture formats. Whatever a file's name says, its content picks the
// decoder; these keep a picture-named file away from libvips' other loaders (PDF, SVG, and
// ImageMagick's catch-all), which have no business reading a photo or a screenshot.
bool isPictureLoader(const char* loader) {
    static constexpr std::string_view kLoaders[] = {
        "VipsForeignLoadPng", "VipsForeignLoadSpng", "VipsForeignLoadJpeg", "VipsForeignLoadNsgif",
        "VipsForeignLoadGif", "VipsForeignLoadWebp", "VipsForeignLoadTiff", "VipsForeignLoadHeif"};
    if (!loader) return false;
    for (const auto& l : kLoaders)
        if (std::string_view(loader).starts_with(l)) return true;
    return false;
}

bool isHeif(const char* loader) { return loader && std::string_view(loader).starts_with("VipsForeignLoadHeif"); }

}  // namespace

bool startImageLibrary() {
    static const bool started = [] {
        {
            // libvips sets VIPSHOME in the environment as it starts, unless it is set already.
            // Set here, under the environment's lock, libvips only reads it.
            const auto environment = lockEnvironment();
            vips_guess_prefix("quillory", "VIPSHOME");
        }
        if (VIPS_INIT("quillory") != 0) return false;
        // Damaged files make libvips warn on standard error; a bad file is an empty record,
        // not a message.
        g_log_set_handler(
            "VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        // Every file is read once: keeping decoded operations around only costs memory.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        // Files come from outside: only loaders fit for untrusted input may read them.
        vips_block_untrusted_set(TRUE);
        return true;
    }();
    return started;
}

std::optional<Bitmap> thumbnail(const std::string& path, int maxSide) {
    if (!startImageLibrary()) return std::nullopt;
    const char* loader = vips_foreign_find_load(path.c_str());
    if (!isPictureLoader(loader)) {
        vips_error_clear();
        return std::nullopt;
    }

    // The header alone: dimensions and metadata, no pixels.
    Image header(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) {
        vips_error_clear();
        return std::nullopt;
    }
    const double pixels = double(vips_image_get_width(header.get())) * double(vips_image_get_height(header.get()));
    if (pixels <= 0 || pixels > kMaxImagePixels) return std::nullopt;
    const ImageOrigin origin = readOrigin(header.get());
    header.reset();

    Image img;
    if (isHeif(loader)) {
        // Decode the primary image itself; the thumbnail operation would take a large
        // embedded preview in its place.
        VipsImage* full = nullptr;
        if (vips_heifload(path.c_str(), &full, "thumbnail", FALSE, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr) != 0) {
            vips_error_clear();
            return std::nullopt;
        }
        img.reset(full);
        step(img, [&](VipsImage* in, VipsImage** out) {
            return vips_thumbnail_image(in, out, maxSide, "height", maxSide, "size", VIPS_SIZE_DOWN, nullptr);
        });
    } else {
        VipsImage* out = nullptr;
        if (vips_thumbnail(path.c_str(), &out, maxSide, "height", maxSide, "size", VIPS_SIZE_DOWN, "fail_on",
                           VIPS_FAIL_ON_TRUNCATED, nullptr) != 0) {
            vips_error_clear();
            return std::nullopt;
        }
        img.reset(out);
    }
    if (img && vips_image_hasalpha(img.get())) {
        step(img, [](VipsImage* in, VipsImage** out) {
            // 16-bit images count to 65535.
            const double max =
                in->Type == VIPS_INTERPRETATION_RGB16 || in->Type == VIPS_INTERPRETATION_GREY16 ? 65535.0 : 255.0;
            VipsArrayDouble* white = vips_array_double_newv(1, max);
            const int r = vips_flatten(in, out, "background", white, "max_alpha", max, nullptr);
            vips_area_unref(VIPS_AREA(white));
            return r;
        });
    }
    step(img,
         [](VipsImage* in, VipsImage** out) { return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr); });
    if (img && img->Bands > 3)
        step(img, [](VipsImage* in, VipsImage** out) { return vips_extract_band(in, out, 0, "n", 3, nullptr); });
    if (img && img->Bands == 1)
        step(img, [](VipsImage* in, VipsImage** out) {
            VipsImage* three[3] = {in, in, in};
            return vips_bandjoin(three, out, 3, nullptr);
        });
    step(img, [](VipsImage* in, VipsImage** out) { return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr); });
    if (!img || img->Bands != 3) return std::nullopt;

    // Decoding happens here; a truncated or corrupt file fails at this point.
    std::size_t size = 0;
    void* mem = vips_image_write_to_memory(img.get(), &size);
    if (!mem) {
        vips_error_clear();
        return std::nullopt;
    }
    Bitmap bitmap;
    bitmap.width = vips_image_get_width(img.get());
    bitmap.height = vips_image_get_height(img.get());
    bitmap.origin = origin;
    const auto* bytes = static_cast<const std::uint8_t*>(mem);
    if (size == std::size_t(bitmap.width) * std::size_t(bitmap.height) * 3) bitmap.rgb.assign(bytes, bytes + size);
    g_free(mem);
    if (bitmap.empty()) return std::nullopt;
    return bitmap;
}

}  // namespace Engine
