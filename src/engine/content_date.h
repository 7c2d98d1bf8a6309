#pragma once
// The readers of content creation dates, and the modules they are built into. Exiv2 and
// poppler take longer to load than a whole `quillory status`, and libavformat with its codec
// libraries several times that, so the photo and PDF readers sit in a module of their own and
// the media reader in another (see platform/programs.h); contentCreationDate() loads each the
// first time a file's extension names one of its readers.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace Engine {

// Which reader can tell a file's content creation date, by its lower-cased extension.
struct DateReader {
    enum Kind { none, photo, pdf, media } kind = none;
    const char* container = nullptr;  // for media: libavformat's name of the container reader
};
DateReader dateReaderFor(std::string_view lowerExt);

// What reading one file's content creation date may cost. The readers run in the sweep's own
// process, on every candidate with a dated extension, so a file of any size, however made,
// costs at most a moment: what each library may read is bounded, never the time it is given.
struct ContentDateLimits {
    // A file of at least this size whose written part (its data, as SEEK_DATA and SEEK_HOLE
    // tell it) is less than half of it is taken for what it most likely is, a download still
    // being written into space set aside for it (`truncate -s 50G`, fallocate), and gets no
    // content date: its head may be there, the rest is not.
    static constexpr std::uint64_t unwrittenFrom = std::uint64_t{1} << 20;
    // Exiv2, reading a photo through its file (a JPEG file, up to its image data, and files of
    // other formats over the 4 MiB read whole): the bytes it may read, each call counted as at
    // least `photoCallCost` (a marker search reads byte by byte, a PNG chunk walk seeks chunk by
    // chunk). A photo's metadata takes a few dozen calls and less than a MiB.
    static constexpr std::uint64_t photoReadBudget = std::uint64_t{64} << 20;
    static constexpr std::uint64_t photoCallCost = 256;
    // The largest file Exiv2 may map whole (it parses TIFF-based raw formats in place,
    // touching only the directories it follows): raw photos are tens of MiB.
    static constexpr std::uint64_t photoMapMax = std::uint64_t{1} << 30;
    // poppler rebuilds the cross-reference of a PDF document whose end does not point to one
    // by reading the whole file. A document larger than this is opened only when its last
    // KiB says where its cross-reference is and a cross-reference starts there.
    static constexpr std::uint64_t pdfScanMax = std::uint64_t{16} << 20;
    // libavformat: the bytes it may read and the time it may take to open a container.
    static constexpr std::int64_t mediaReadBudget = std::int64_t{64} << 20;
    static constexpr std::chrono::seconds mediaTime{5};
};

// True when the open regular file `fd`, of `size` bytes, is largely unwritten (see
// ContentDateLimits::unwrittenFrom). False when the file system cannot tell.
bool largelyUnwritten(int fd, std::uint64_t size);

}  // namespace Engine

// Each module's one entry point, looked up by these names: the content creation date of the
// file at `path`, read by `reader`, as ticks of TimePoint's duration since the epoch. Returns 1
// with `*when` set, or 0 when the file has none or cannot be read, or `reader` is not one of
// the module's (photo and pdf in the dates module, media in the media module).
extern "C" int quillory_content_creation_date(const char* path, Engine::DateReader reader, std::int64_t* when);
inline constexpr const char* kContentDateEntry = "quillory_content_creation_date";
extern "C" int quillory_media_creation_date(const char* path, Engine::DateReader reader, std::int64_t* when);
inline constexpr const char* kMediaDateEntry = "quillory_media_creation_date";
