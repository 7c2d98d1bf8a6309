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

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/fd.h"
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
    // Room for `n` bytes, keeping the first `keep` of those read before.
    Exiv2::byte* reserve(std::size_t n, std::size_t keep = 0) {
        if (n > capacity_) {
            std::unique_ptr<Exiv2::byte[]> grown(new Exiv2::byte[n]);  // left unset: read over
            if (keep > 0) std::memcpy(grown.get(), data_.get(), keep);
            data_ = std::move(grown);
            capacity_ = n;
        }
        return data_.get();
    }
    const Exiv2::byte* data() const { return data_.get(); }

private:
    std::unique_ptr<Exiv2::byte[]> data_;
    std::size_t capacity_ = 0;
};

// Reads from `fd` into `data` from `got` on until `want` bytes are in or the file ends, and
// gives the count read in all; empty when reading fails.
std::optional<std::size_t> readUpTo(const Fd& fd, Exiv2::byte* data, std::size_t got, std::size_t want) {
    while (got < want) {
        const auto n = fd.readSome({reinterpret_cast<char*>(data) + got, want - got});
        if (!n) return std::nullopt;
        if (*n == 0) break;
        got += *n;
    }
    return got;
}

// False only when the PNG file read by `at` holds no chunk Exiv2 takes Exif data from: no eXIf
// chunk, and no text chunk holding an ImageMagick raw profile of Exif. Exiv2 inflates every
// compressed text chunk and colour profile of a PNG file while it looks for those, which costs
// more than the rest of reading the file; anything else (no PNG signature, a chunk cut short,
// no end chunk, more chunks than a picture has) is left to Exiv2. `at(offset, n)` gives the
// bytes of the file from `offset` on, at most `n` of them, and fewer only where the file ends.
template <typename At>
bool pngMayHoldExif(const At& at) {
    static constexpr std::string_view signature{"\x89PNG\r\n\x1A\n", 8};
    static constexpr std::string_view rawExif = "Raw profile type exif", rawApp1 = "Raw profile type APP1";
    static constexpr std::size_t headerSize = 8, checksumSize = 4, maxChunks = 100000;
    if (at(0, signature.size()) != signature) return true;
    std::uint64_t i = signature.size();
    for (std::size_t chunks = 0; chunks < maxChunks; ++chunks) {
        // The header, and as much of the data as a keyword that matters takes.
        const std::string_view b = at(i, headerSize + rawExif.size());
        if (b.size() < headerSize) return true;
        const auto byte = [&](std::size_t k) { return std::uint64_t{static_cast<unsigned char>(b[k])}; };
        const std::uint64_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        const std::string_view type = b.substr(4, 4);
        const std::string_view data = b.substr(headerSize);
        if (type == "IEND") return false;
        if (type == "eXIf") return true;
        if ((type == "tEXt" || type == "zTXt" || type == "iTXt") && length >= rawExif.size() &&
            (data == rawExif || data == rawApp1))
            return true;
        i += headerSize + length + checksumSize;
    }
    return true;
}

// The part of a photo file Exiv2 is given: the whole of a small file other than a JPEG file.
// A small PNG file that holds no Exif data is told apart here (`noExif`) without reading its
// image data. Empty when the file is a JPEG file, or larger, or cannot be read that way: Exiv2
// then reads the file itself, and stops at a JPEG file's image data.
constexpr std::size_t smallFile = 4 * 1024 * 1024;
constexpr std::size_t signatureSize = 8;      // enough to tell a JPEG file
constexpr std::size_t firstPart = 16 * 1024;  // a PNG file's chunks before its image data, as a rule
struct PhotoBytes {
    std::size_t size = 0;
    bool noExif = false;
};
std::optional<PhotoBytes> readPhoto(const std::string& path, FileBytes& content) {
    const auto opened = Fd::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened) return std::nullopt;
    const Fd& fd = *opened;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > smallFile) return std::nullopt;
    // One byte more than the file holds sees it grow while it is read.
    const std::size_t room = static_cast<std::size_t>(size) + 1;
    std::size_t want = std::min(room, signatureSize);
    std::optional<std::size_t> got = readUpTo(fd, content.reserve(want), 0, want);
    // Reads on to the first `n` bytes (or as many as the file has) once the part asked for
    // before is in whole.
    const auto readOn = [&](std::size_t n) {
        if (got && *got == want && n > want) got = readUpTo(fd, content.reserve(n, want), want, n);
        want = std::max(want, n);
    };
    if (!got || (*got >= 2 && content.data()[0] == 0xFF && content.data()[1] == 0xD8)) return std::nullopt;
    readOn(std::min(room, firstPart));
    if (!got) return std::nullopt;
    const auto at = [&](std::uint64_t offset, std::size_t n) -> std::string_view {
        const auto* data = reinterpret_cast<const char*>(content.data());
        if (offset + n <= *got || *got < want) {  // read already, or past the end
            if (offset >= *got) return {};
            return {data + offset, std::min<std::size_t>(n, *got - static_cast<std::size_t>(offset))};
        }
        // Past the first part: the chunk headers there are read one by one.
        thread_local char beyond[64];
        const auto r = fd.readAt(offset, {beyond, std::min(n, sizeof beyond)});
        return r ? std::string_view(beyond, *r) : std::string_view();
    };
    if (!pngMayHoldExif(at)) return PhotoBytes{0, true};
    readOn(room);
    if (got && *got < room) return PhotoBytes{*got, false};
    return std::nullopt;
}

// A photo file as Exiv2 reads it when it is not given the file's bytes: through the file,
// within the budget of ContentDateLimits. Past the budget every call throws, so Exiv2's
// reading ends at once, whatever the file holds.
struct OverBudget : std::exception {
    const char* what() const noexcept override { return "photo read past its budget"; }
};
class BoundedFileIo : public Exiv2::FileIo {
public:
    explicit BoundedFileIo(const std::string& path) : Exiv2::FileIo(path) {}

    Exiv2::DataBuf read(long rcount) override {
        charge(rcount);
        Exiv2::DataBuf buf(rcount);
        const long got = Exiv2::FileIo::read(buf.pData_, buf.size_);
        if (got < 0 || error()) throw Exiv2::Error(Exiv2::kerInputDataReadFailed);
        if (got != buf.size_) buf.size_ = got;  // as Exiv2's own does: a short read at the end
        return buf;
    }
    long read(Exiv2::byte* buf, long rcount) override {
        charge(rcount);
        return Exiv2::FileIo::read(buf, rcount);
    }
    int getb() override {
        charge(1);
        return Exiv2::FileIo::getb();
    }
    int seek(int64_t offset, Position pos) override {
        charge(0);
        return Exiv2::FileIo::seek(offset, pos);
    }
    Exiv2::byte* mmap(bool isWriteable) override {
        if (isWriteable || size() > ContentDateLimits::photoMapMax) throw OverBudget();
        return Exiv2::FileIo::mmap(false);
    }

private:
    void charge(long n) {
        const std::uint64_t cost = static_cast<std::uint64_t>(std::max(n, 0L)) + ContentDateLimits::photoCallCost;
        if (cost > ContentDateLimits::photoReadBudget - spent_) throw OverBudget();
        spent_ += cost;
    }
    std::uint64_t spent_ = 0;
};

// Reads the metadata of the photo in `io` with Exiv2 and hands its Exif data to `use`. False
// when Exiv2 cannot read it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
template <typename Use>
bool readExif(Exiv2::BasicIo::AutoPtr io, const Use& use) {
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get()) return false;
        image->readMetadata();
        use(image->exifData());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
#pragma GCC diagnostic pop

// The original date of Exif data, with its offset when it has one, else in local time.
std::optional<TimePoint> originalDate(const Exiv2::ExifData& exif) {
    const std::string when = exifText(exif, "Exif.Photo.DateTimeOriginal");
    if (when.empty()) return std::nullopt;
    const std::string offset = exifText(exif, "Exif.Photo.OffsetTimeOriginal");
    if (!offset.empty())
        if (auto d = parseDateTime(when + offset, "yyyy:MM:dd HH:mm:ssxxx")) return d;
    return parseDateTime(when, "yyyy:MM:dd HH:mm:ss");
}

// Exiv2's XMP toolkit is shared by every thread that reads photos, and is safe to share only
// with a lock that Exiv2 takes around each use.
void lockXmp(void* data, bool lock) {
    auto* mutex = static_cast<std::mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

std::optional<TimePoint> photoDate(const std::string& path) {
    static std::mutex xmpMutex;
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);  // HEIC, HEIF, AVIF and CR3 are read only when asked for
        return Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
    }();
    (void)ready;
    // A plain file reader, within its budget: the path is never read as a URL or as standard
    // input. A small file other than a JPEG file is read here in few calls (readPhoto): through
    // a file, Exiv2 walks a PNG file chunk by chunk with a seek for each, a system call or two
    // per chunk, and inflates every compressed chunk on the way to its Exif data. Exiv2 0.27
    // takes and gives std::auto_ptr, which clang reports as deprecated.
    thread_local FileBytes content;
    const std::optional<PhotoBytes> bytes = readPhoto(path, content);
    if (bytes && bytes->noExif) return std::nullopt;
    std::optional<TimePoint> date;
    const auto use = [&](const Exiv2::ExifData& exif) { date = originalDate(exif); };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    readExif(bytes ? Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(content.data(), static_cast<long>(bytes->size)))
                   : Exiv2::BasicIo::AutoPtr(new BoundedFileIo(path)),
             use);
#pragma GCC diagnostic pop
    return date;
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

// True when the last KiB of the PDF document `fd` (`size` bytes) names the offset of its
// cross-reference ("startxref" and a number) and a cross-reference table ("xref") or stream
// (an object, "1 0 obj") starts there: poppler then reads the document from there, without
// reading the whole file.
bool crossReferenceWhereItsEndSays(const Fd& fd, std::uint64_t size) {
    constexpr std::size_t tailSize = 1024;
    std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, tailSize)), '\0');
    const auto got = fd.readAt(size - tail.size(), tail);
    if (!got || *got != tail.size()) return false;
    const std::size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos) return false;
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = keyword + std::strlen("startxref");
    while (i < tail.size() && isSpace(tail[i])) ++i;
    std::uint64_t offset = 0;
    std::size_t digits = 0;
    for (; i < tail.size() && isDigit(tail[i]) && digits < 19; ++i, ++digits) offset = offset * 10 + (tail[i] - '0');
    if (digits == 0 || offset >= size) return false;
    char head[64];
    const auto n = fd.readAt(offset, head);
    if (!n || *n == 0) return false;
    const std::string_view at(head, *n);
    std::size_t j = 0;
    while (j < at.size() && isSpace(at[j])) ++j;
    if (at.substr(j, 4) == "xref") return true;
    // "<number> <number> obj"
    for (int field = 0; field < 2; ++field) {
        const std::size_t start = j;
        while (j < at.size() && isDigit(at[j])) ++j;
        if (j == start) return false;
        const std::size_t gap = j;
        while (j < at.size() && isSpace(at[j])) ++j;
        if (j == gap) return false;
    }
    return at.substr(j, 3) == "obj";
}

std::optional<TimePoint> pdfDate(const std::string& path) {
    {
        const auto fd = Fd::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (!fd) return std::nullopt;
        struct stat st {};
        const bool readable = ::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
                              (static_cast<std::uint64_t>(st.st_size) <= ContentDateLimits::pdfScanMax ||
                               crossReferenceWhereItsEndSays(*fd, static_cast<std::uint64_t>(st.st_size)));
        if (!readable) return std::nullopt;
    }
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
