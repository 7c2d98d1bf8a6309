#include <array>
#include <string_view>

#include "engine/content_date.h"

namespace Engine {

DateReader dateReaderFor(std::string_view e) {
    static constexpr std::array<std::string_view, 27> photos{
        "jpg", "jpeg", "jpe", "tif", "tiff", "heic", "heif", "avif", "png", "webp", "dng", "cr2", "cr3", "crw",
        "nef", "nrw",  "arw", "sr2", "srf",  "orf",  "rw2",  "raf",  "pef", "srw",  "mrw", "psd", "jp2"};
    static constexpr std::array<std::pair<std::string_view, const char*>, 10> media{{{"mov", "mov"},
                                                                                      {"mp4", "mov"},
                                                                                      {"m4v", "mov"},
                                                                                      {"m4a", "mov"},
                                                                                      {"3gp", "mov"},
                                                                                      {"3g2", "mov"},
                                                                                      {"mkv", "matroska"},
                                                                                      {"mka", "matroska"},
                                                                                      {"webm", "matroska"},
                                                                                      {"avi", "avi"}}};
    for (std::string_view p : photos)
        if (e == p) return {DateReader::photo};
    if (e == "pdf") return {DateReader::pdf};
    for (const auto& [m, container] : media)
        if (e == m) return {DateReader::media, container};
    return {};
}

}  // namespace Engine
