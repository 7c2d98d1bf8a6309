// Content creation dates from embedded metadata: Exiv2 for photos, poppler for PDF
// documents. Each reader is asked only about files whose extension says it can answer, so a
// scan touches few file contents. Built into the content-date module, not the core (see
// content_date.h); video and audio containers are read by the media module
// (content_date_media.cpp).
#include <poppler-document.h>
#include <poppler-global.h>
#include <unicode/smpdtfmt.h>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "engine/content_date.h"

namespace Engine {
namespace {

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

// Storage for the content of one file, kept by each thread from one file to the next, so
// reading photo after photo neither maps fresh memory for each nor fills it before reading.
class FileBytes {
public:
    Exiv2::byte* reserve(std::size_t n) {
        if (n > capacity_) {
            data_.reset(new Exiv2::byte[n]);  // left unset: read over
            capacity_ = n;
        }
        return data_.get();
    }
    const Exiv2::byte* data() const { return data_.get(); }

private:
    std::unique_ptr<Exiv2::byte[]> data_;
    std::size_t capacity_ = 0;
};

// Reads the whole file at `path` into `content` when it is a regular file of at most
// smallFile bytes, and gives its size. Empty when it is larger or cannot be read that way.
constexpr std::size_t smallFile = 4 * 1024 * 1024;
std::optional<std::size_t> readSmall(const std::string& path, FileBytes& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::size_t> size;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) <= smallFile) {
        const std::size_t room = static_cast<std::size_t>(st.st_size) + 1;  // one byte more sees growth
        Exiv2::byte* const data = content.reserve(room);
        std::size_t got = 0;
        bool ok = false;
        for (;;) {
            const ssize_t n = ::read(fd, data + got, room - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
            if (got == room) break;  // grew while being read: read through the file
        }
        if (ok && got < room) size = got;
    }
    ::close(fd);
    return size;
}

std::optional<TimePoint> photoDate(const std::string& path) {
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);  // HEIC, HEIF, AVIF and CR3 are read only when asked for
        return Exiv2::XmpParser::initialize();
    }();
    (void)ready;
    try {
        // A plain file reader: the path is never read as a URL or as standard input. A small
        // file is read whole in one call: Exiv2 walks a PNG file chunk by chunk with a seek
        // for each, a system call or two per chunk through a file. Exiv2 0.27 takes and
        // gives std::auto_ptr, which clang reports as deprecated.
        thread_local FileBytes content;
        const std::optional<std::size_t> size = readSmall(path, content);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Exiv2::BasicIo::AutoPtr io(
            size ? static_cast<Exiv2::BasicIo*>(new Exiv2::MemIo(content.data(), static_cast<long>(*size)))
                 : new Exiv2::FileIo(path));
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

}  // namespace

}  // namespace Engine

extern "C" __attribute__((visibility("default"))) int quillory_content_creation_date(const char* path,
                                                                                     Engine::DateReader reader,
                                                                                     std::int64_t* when) {
    using Engine::DateReader;
    std::optional<TimePoint> d;
    if (reader.kind == DateReader::photo)
        d = Engine::photoDate(path);
    else if (reader.kind == DateReader::pdf)
        d = Engine::pdfDate(path);
    if (!d) return 0;
    *when = d->time_since_epoch().count();
    return 1;
}
