// Content creation dates from embedded metadata: Exiv2 for photos, poppler for PDF
// documents, libavformat for video and audio containers. Each reader is asked only about
// files whose extension says it can answer, so a scan touches few file contents.
#include <poppler-document.h>
#include <poppler-global.h>
#include <unicode/smpdtfmt.h>

#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
}

#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/file_dates.h"
#include "engine/scan.h"
#include "engine/text.h"

namespace Engine {
namespace {

const StringSet& photoExt() {
    static const StringSet table{"jpg",  "jpeg", "jpe", "tif", "tiff", "heic", "heif", "avif", "png",
                                 "webp", "dng",  "cr2", "cr3", "crw",  "nef",  "nrw",  "arw",  "sr2",
                                 "srf",  "orf",  "rw2", "raf", "pef",  "srw",  "mrw",  "psd",  "jp2"};
    return table;
}

// The container reader for each media extension.
const AVInputFormat* mediaFormat(std::string_view ext) {
    static const AVInputFormat* const mov = av_find_input_format("mov");
    static const AVInputFormat* const matroska = av_find_input_format("matroska");
    static const AVInputFormat* const avi = av_find_input_format("avi");
    for (std::string_view e : {"mov", "mp4", "m4v", "m4a", "3gp", "3g2"})
        if (ext == e) return mov;
    for (std::string_view e : {"mkv", "mka", "webm"})
        if (ext == e) return matroska;
    return ext == "avi" ? avi : nullptr;
}

// `text` read strictly and whole with the ICU date pattern `pattern` ("en_US_POSIX", the
// current time zone unless the pattern reads an offset).
std::optional<TimePoint> parseDateTime(const std::string& text, const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern, -1, US_INV), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    format.setLenient(false);
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    const UDate d = format.parse(u, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(d)))));
}

std::string exifText(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return {};
    std::string s = it->toString();
    while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
    return s;
}

std::optional<TimePoint> photoDate(const std::string& path) {
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);  // HEIC, HEIF, AVIF and CR3 are read only when asked for
        return Exiv2::XmpParser::initialize();
    }();
    (void)ready;
    try {
        // A plain file reader: the path is never read as a URL or as standard input. Exiv2
        // 0.27 takes and gives std::auto_ptr, which clang reports as deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
#pragma GCC diagnostic pop
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const std::string when = exifText(exif, "Exif.Photo.DateTimeOriginal");
        if (when.empty()) return std::nullopt;
        const std::string offset = exifText(exif, "Exif.Photo.OffsetTimeOriginal");
        if (!offset.empty())
            if (auto d = parseDateTime(when + offset, "yyyy:MM:dd HH:mm:ssxxx")) return d;
        return parseDateTime(when, "yyyy:MM:dd HH:mm:ss");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ignorePopplerMessage(const std::string&, void*) {}

// poppler-cpp sets up its global tables (font and encoding maps) when a first document
// opens and tears them down when the last one closes; rebuilding them for every file
// would cost more than reading the file. One small document held for the life of the
// process keeps them in place.
const poppler::document* popplerKeeper() {
    static const std::unique_ptr<poppler::document> keeper = [] {
        poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
        static const char minimal[] =
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
            "trailer<</Root 1 0 R>>\n%%EOF\n";
        return std::unique_ptr<poppler::document>(
            poppler::document::load_from_raw_data(minimal, static_cast<int>(sizeof minimal - 1)));
    }();
    return keeper.get();
}

std::optional<TimePoint> pdfDate(const std::string& path) {
    popplerKeeper();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc || doc->is_locked()) return std::nullopt;
    const time_t t = doc->info_date_t("CreationDate");
    if (t == static_cast<time_t>(-1)) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(t)));
}

std::optional<TimePoint> mediaDate(const std::string& path, const AVInputFormat* format) {
    static const bool ready = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)ready;
    // Only a local file, read by the one container reader its extension names: the file's
    // content cannot choose another reader, nor make one open a network address.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* ctx = nullptr;
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&ctx, url.c_str(), format, &options);
    av_dict_free(&options);
    if (rc < 0) return std::nullopt;
    std::optional<TimePoint> out;
    if (const AVDictionaryEntry* e = av_dict_get(ctx->metadata, "creation_time", nullptr, 0)) {
        int64_t micros = 0;
        if (av_parse_time(&micros, e->value, 0) >= 0)
            out = TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::microseconds(micros)));
    }
    avformat_close_input(&ctx);
    return out;
}

}  // namespace

std::optional<TimePoint> contentCreationDate(const std::string& path) {
    const std::string kind = lower(ext(path));
    if (photoExt().contains(kind)) return photoDate(path);
    if (kind == "pdf") return pdfDate(path);
    if (const AVInputFormat* format = mediaFormat(kind)) return mediaDate(path, format);
    return std::nullopt;
}

}  // namespace Engine
