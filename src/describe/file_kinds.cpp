#include "describe/file_kinds.h"

#include <algorithm>
#include <array>

namespace Engine {
namespace {

using enum ExtensionUse;

struct Extension {
    std::string_view ext;
    std::uint16_t uses;
    const char* container = nullptr;  // libavformat's reader, for `datedMedia` and `analyzedMedia`
};

constexpr std::uint16_t operator|(ExtensionUse a, ExtensionUse b) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) | static_cast<std::uint16_t>(b));
}
constexpr std::uint16_t operator|(std::uint16_t a, ExtensionUse b) {
    return static_cast<std::uint16_t>(a | static_cast<std::uint16_t>(b));
}
constexpr std::uint16_t only(ExtensionUse a) { return static_cast<std::uint16_t>(a); }

// Pictures: the analysed ones are images by kind and go to the remote service.
constexpr std::uint16_t picture = analyzedImage | imageKind;

constexpr std::array extensions = {
    // Pictures, analysed and dated.
    Extension{"png", picture | privatePhoto | datedPhoto},
    Extension{"jpg", picture | privatePhoto | datedPhoto},
    Extension{"jpeg", picture | privatePhoto | datedPhoto},
    Extension{"heic", picture | privatePhoto | datedPhoto},
    Extension{"webp", picture | datedPhoto},
    Extension{"tiff", picture | datedPhoto},
    // Analysed, but no reader dates it.
    Extension{"gif", picture},
    // Dated only.
    Extension{"jpe", only(datedPhoto)},
    Extension{"tif", only(datedPhoto)},
    Extension{"heif", only(datedPhoto)},
    Extension{"avif", only(datedPhoto)},
    Extension{"dng", only(datedPhoto)},
    Extension{"cr2", only(datedPhoto)},
    Extension{"cr3", only(datedPhoto)},
    Extension{"crw", only(datedPhoto)},
    Extension{"nef", only(datedPhoto)},
    Extension{"nrw", only(datedPhoto)},
    Extension{"arw", only(datedPhoto)},
    Extension{"sr2", only(datedPhoto)},
    Extension{"srf", only(datedPhoto)},
    Extension{"orf", only(datedPhoto)},
    Extension{"rw2", only(datedPhoto)},
    Extension{"raf", only(datedPhoto)},
    Extension{"pef", only(datedPhoto)},
    Extension{"srw", only(datedPhoto)},
    Extension{"mrw", only(datedPhoto)},
    Extension{"psd", only(datedPhoto)},
    Extension{"jp2", only(datedPhoto)},
    // Sound and video.
    Extension{"mov", analyzedMedia | videoKind | datedMedia, "mov"},
    Extension{"mp4", analyzedMedia | videoKind | datedMedia, "mov"},
    Extension{"m4v", analyzedMedia | videoKind | datedMedia, "mov"},
    Extension{"m4a", analyzedMedia | audioKind | datedMedia, "mov"},
    Extension{"mp3", only(audioKind)},
    // What recorders on Linux write: screen and camera recorders WebM and Matroska, sound
    // recorders Ogg (Vorbis), Opus and WAV.
    Extension{"webm", analyzedMedia | videoKind | datedMedia, "matroska"},
    Extension{"mkv", analyzedMedia | videoKind | datedMedia, "matroska"},
    Extension{"ogg", analyzedMedia | audioKind, "ogg"},
    Extension{"opus", analyzedMedia | audioKind, "ogg"},
    Extension{"wav", analyzedMedia | audioKind, "wav"},
    Extension{"3gp", only(datedMedia), "mov"},
    Extension{"3g2", only(datedMedia), "mov"},
    Extension{"mka", only(datedMedia), "matroska"},
    Extension{"avi", only(datedMedia), "avi"},
    // Documents.
    Extension{"pdf", pdf | datedPdf},
    Extension{"docx", only(document)},
    Extension{"doc", only(document)},
    Extension{"rtf", only(document)},
    Extension{"txt", only(document)},
    Extension{"odt", only(document)},
    Extension{"ods", only(document)},
    Extension{"odp", only(document)},
};

const Extension* find(std::string_view ext) {
    const auto it = std::ranges::find(extensions, ext, &Extension::ext);
    return it == extensions.end() ? nullptr : &*it;
}

}  // namespace

bool extensionUsedFor(std::string_view ext, ExtensionUse use) {
    const Extension* e = find(ext);
    return e != nullptr && (e->uses & static_cast<std::uint16_t>(use)) != 0;
}

const char* mediaContainer(std::string_view ext, ExtensionUse use) {
    const Extension* e = find(ext);
    return e != nullptr && (e->uses & only(use)) != 0 ? e->container : nullptr;
}

}  // namespace Engine
