#include "engine/file_dates.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>

#include "base/text.h"
#include "engine/content_date.h"
#include "platform/programs.h"
#include "settings/sweep_state.h"
#include "support/support.h"

using namespace Engine;
using namespace std::chrono_literals;
using TestSupport::localTime;
using TestSupport::utcTime;

namespace {

std::string shown(TimePoint t) { return Iso8601::format(t); }

// A blank image made by Exiv2 (a JPEG unless told otherwise), carrying the given Exif original
// date and offset. A PNG image gets its Exif data in a text chunk, as a raw profile.
void writeJpeg(const std::string& path, const std::string& original, const std::string& offset = "",
               int type = Exiv2::ImageType::jpeg) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::create(type, path);
    Exiv2::ExifData exif;
    exif["Exif.Photo.DateTimeOriginal"] = original;
    if (!offset.empty()) exif["Exif.Photo.OffsetTimeOriginal"] = offset;
    image->setExifData(exif);
    image->writeMetadata();
}

// The JPEG of writeJpeg() with `padding` bytes of application segments before its Exif data,
// and `trailing` bytes after its end.
void padJpeg(const std::string& path, std::size_t padding, std::size_t trailing = 0) {
    std::ifstream in(path, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string segments;
    while (segments.size() < padding) {
        const std::size_t length = 0xFFFF;  // the most a segment holds, its length field included
        segments += "\xFF\xEF" + std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
        segments += std::string(length - 2, 'x');
    }
    jpeg.insert(2, segments);  // after the start-of-image marker
    jpeg += std::string(trailing, '\0');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << jpeg;
}

std::string bigEndian(std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// One PNG chunk: its length, type, data and checksum.
std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian(static_cast<std::uint32_t>(data.size())) + body + bigEndian(static_cast<std::uint32_t>(crc));
}

// An eXIf chunk holding the given Exif original date.
std::string exifChunk(const std::string& original) {
    Exiv2::ExifData exif;
    exif["Exif.Photo.DateTimeOriginal"] = original;
    Exiv2::Blob tiff;
    Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);
    return pngChunk("eXIf", std::string(tiff.begin(), tiff.end()));
}

// A one-pixel PNG image whose eXIf chunk holds the given Exif original date, after a private
// chunk of `padding` bytes.
void writePngWithExifChunk(const std::string& path, const std::string& original, std::size_t padding = 0) {
    const std::string row(2, '\0');  // filter type, one grey pixel
    uLongf packedSize = compressBound(row.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(row.data()),
             row.size());
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1A\n";
    png += pngChunk("IHDR", bigEndian(1) + bigEndian(1) + std::string("\x08\0\0\0\0", 5));
    if (padding > 0) png += pngChunk("prVt", std::string(padding, 'x'));
    png += exifChunk(original);
    png += pngChunk("IDAT", packed);
    png += pngChunk("IEND", "");
    std::ofstream(path, std::ios::binary) << png;
}

// The Exif original date Exiv2 itself reads from the whole file at `path`, in local time or at
// its offset; empty when it reads none.
std::optional<TimePoint> exiv2OriginalDate(const std::string& path) {
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto when = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (when == exif.end()) return std::nullopt;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
        if (std::sscanf(when->toString().c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6)
            return std::nullopt;
        const auto offset = exif.findKey(Exiv2::ExifKey("Exif.Photo.OffsetTimeOriginal"));
        char sign = 0;
        int oh = 0, om = 0;
        if (offset != exif.end() && std::sscanf(offset->toString().c_str(), "%c%d:%d", &sign, &oh, &om) == 3)
            return utcTime(y, mo, d, h, mi, sec) - (sign == '-' ? -1 : 1) * (std::chrono::hours(oh) + std::chrono::minutes(om));
        return localTime(y, mo, d, h, mi, sec);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Every `n`-th of the PNG files installed under /usr/share, in the order of their paths.
std::vector<std::string> installedPngFiles(std::size_t n) {
    std::vector<std::string> all;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (it->path().extension() == ".png" && it->is_regular_file(ec)) all.push_back(it->path().string());
    }
    std::sort(all.begin(), all.end());
    std::vector<std::string> every;
    for (std::size_t i = 0; i < all.size(); i += n) every.push_back(all[i]);
    return every;
}

// A one-page PDF whose document information holds `creationDate`, with a comment of `padding`
// bytes after its header.
void writePdf(const std::string& path, const std::string& creationDate, std::size_t padding = 0) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Title (Fixture) /CreationDate (" + creationDate + ") >>",
    };
    std::string pdf = "%PDF-1.4\n";
    if (padding > 0) pdf += "%" + std::string(padding, 'x') + "\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\n";
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

// A QuickTime movie with one empty audio track, its header stamped with `creationTime`.
void writeMovie(const std::string& path, const std::string& creationTime) {
    AVFormatContext* ctx = nullptr;
    // ASSERT macros need a function returning void, and a failure leaves only this helper, not the
    // test that called it.
    ASSERT_GE(avformat_alloc_output_context2(&ctx, nullptr, "mov", path.c_str()), 0);
    AVStream* stream = avformat_new_stream(ctx, nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = 8000;
    stream->codecpar->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    stream->time_base = {1, 8000};
    // Has to be in place before the header is written, since the muxer takes the stamp from this
    // entry.
    av_dict_set(&ctx->metadata, "creation_time", creationTime.c_str(), 0);
    ASSERT_GE(avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(ctx, nullptr), 0);
    ASSERT_GE(av_write_trailer(ctx), 0);
    // avformat_free_context does not close the file, so it is flushed and closed first.
    avio_closep(&ctx->pb);
    avformat_free_context(ctx);
}

TEST(FileDates, FromNamesAndFileDates) {
    TestSupport::ScopedTimeZone zone("America/New_York");
    TestSupport::TempDir dir;
    // Later than `modified`, so the earlier file date here is the modification date; the next test
    // has it the other way round.
    const TimePoint created = localTime(2024, 6, 10, 9, 30);
    const TimePoint modified = localTime(2024, 5, 3, 14, 5, 7);
    struct Case {
        const char* name;
        DateSource source;
        TimePoint expected;
    };
    // Only the day is taken from a name: the value expected for 10.22.31 on 1 May carries no time.
    const Case cases[] = {
        {"Screenshot 2024-05-01 at 10.22.31.png", DateSource::saved, modified},
        {"Screenshot 2024-05-01 at 10.22.31.png", DateSource::original, localTime(2024, 5, 1)},
        {"Screen Shot 2019-03-02 at 9.00.00 AM.png", DateSource::original, localTime(2019, 3, 2)},
        {"Screen Recording 2023-11-05 at 01.30.00.mov", DateSource::original, localTime(2023, 11, 5)},
        {"IMG_20231224_181500.jpg", DateSource::original, localTime(2023, 12, 24)},
        {"PXL_20231224_181500123.jpg", DateSource::original, localTime(2023, 12, 24)},
        // Screenshots of Linux desktops: GNOME, GNOME's second in the same second, KDE, Xfce.
        {"Screenshot from 2026-12-01 10-00-00.png", DateSource::original, localTime(2026, 12, 1)},
        {"Screenshot from 2026-12-01 10-00-00 - 1.png", DateSource::original, localTime(2026, 12, 1)},
        {"Screenshot_20261201_100000.png", DateSource::original, localTime(2026, 12, 1)},
        {"Screenshot_2026-12-01_10-00-00.png", DateSource::original, localTime(2026, 12, 1)},
        // No valid day in the name: the earlier file date decides.
        {"IMG_20231324_181500.jpg", DateSource::original, modified},                // month 13
        {"Screenshot 2024-02-30 at 10.00.00.png", DateSource::original, modified},  // 30 February
        {"VID-20240501-WA0001.mp4", DateSource::original, modified},                // no digits after the day
        {"screenshot 2024-05-01.png", DateSource::original, modified},              // letter case counts
        {"Notes.txt", DateSource::original, modified},
    };
    for (const auto& c : cases) {
        // The files do not exist: no content date can be read.
        const std::string path = dir.str() + "/" + c.name;
        const TimePoint got = dateFor(path, c.name, created, modified, c.source);
        EXPECT_EQ(got, c.expected) << c.name << ": " << shown(got) << " instead of " << shown(c.expected);
    }
    // The earlier of the two file dates, the creation date when they are equal.
    EXPECT_EQ(dateFor(dir.str() + "/a.txt", "a.txt", modified, created, DateSource::original), modified);
    EXPECT_EQ(dateFor(dir.str() + "/a.txt", "a.txt", created, created, DateSource::original), created);
}

TEST(FileDates, ContentCreationDates) {
    TestSupport::ScopedTimeZone zone("Europe/Berlin");
    TestSupport::TempDir dir;
    const TimePoint created = localTime(2024, 6, 10, 9, 30);
    const TimePoint modified = localTime(2024, 6, 11, 8, 0);
    writeJpeg(dir.str() + "/holiday.jpg", "2023:07:04 18:30:00");
    writeJpeg(dir.str() + "/abroad.JPG", "2023:07:04 18:30:00", "-05:00");
    writeJpeg(dir.str() + "/old.jpg", "1984:01:24 12:00:00");
    writeJpeg(dir.str() + "/IMG_20231224_181500.jpg", "2020:01:01 10:00:00");
    writeJpeg(dir.str() + "/broken date.jpg", "2023:13:04 18:30:00");
    writeJpeg(dir.str() + "/late exif.jpg", "2023:07:04 18:30:00");
    padJpeg(dir.str() + "/late exif.jpg", 200 * 1024);
    writeJpeg(dir.str() + "/large.jpg", "2023:07:04 18:30:00");
    padJpeg(dir.str() + "/large.jpg", 0, 5 * 1024 * 1024);
    writeJpeg(dir.str() + "/raw profile.png", "2023:07:04 18:30:00", "", Exiv2::ImageType::png);
    writePngWithExifChunk(dir.str() + "/exif chunk.png", "2023:07:04 18:30:00");
    writePngWithExifChunk(dir.str() + "/late exif chunk.png", "2023:07:04 18:30:00", 100 * 1024);
    writePngWithExifChunk(dir.str() + "/large exif chunk.png", "2023:07:04 18:30:00", 5 * 1024 * 1024);
    writePdf(dir.str() + "/report.pdf", "D:20190302120000Z");
    writePdf(dir.str() + "/ancient.pdf", "D:19850101000000Z");
    writePdf(dir.str() + "/pdf inside.txt", "D:20190302120000Z");
    writeMovie(dir.str() + "/clip.mov", "2022-08-15T09:30:00.000000Z");
    fs::copy_file(std::string(QUILLORY_FIXTURES) + "/exif-2021-03-14T15-09-26+01-00.heic",
                  dir.path() / "IMG_0001.HEIC");
    dir.write("not really.jpg", "plain text, not a picture");
    dir.write("not really.pdf", "%PDF-1.4 and nothing more");
    dir.write("not really.mp4", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://127.0.0.1:9/x.m3u8\n");

    struct Case {
        const char* name;
        TimePoint expected;
    };
    const Case cases[] = {
        {"holiday.jpg", localTime(2023, 7, 4, 18, 30)},  // no offset: local time
        {"abroad.JPG", utcTime(2023, 7, 4, 23, 30)},
        {"old.jpg", created},                                  // 1984 is too early to believe
        {"IMG_20231224_181500.jpg", localTime(2023, 12, 24)},  // the name comes first
        {"broken date.jpg", created},
        {"late exif.jpg", localTime(2023, 7, 4, 18, 30)},  // beyond the first part read
        {"large.jpg", localTime(2023, 7, 4, 18, 30)},      // too large to be read whole
        {"raw profile.png", localTime(2023, 7, 4, 18, 30)},
        {"exif chunk.png", localTime(2023, 7, 4, 18, 30)},
        {"late exif chunk.png", localTime(2023, 7, 4, 18, 30)},
        {"large exif chunk.png", localTime(2023, 7, 4, 18, 30)},  // read by Exiv2 through the file
        {"report.pdf", utcTime(2019, 3, 2, 12)},
        {"ancient.pdf", created},
        {"pdf inside.txt", created},  // only photos, PDFs and media are asked
        {"clip.mov", utcTime(2022, 8, 15, 9, 30)},
        {"IMG_0001.HEIC", utcTime(2021, 3, 14, 14, 9, 26)},
        {"not really.jpg", created},
        {"not really.pdf", created},
        {"not really.mp4", created},
    };
    for (const auto& c : cases) {
        const TimePoint got = dateFor(dir.str() + "/" + c.name, c.name, created, modified, DateSource::original);
        EXPECT_EQ(got, c.expected) << c.name << ": " << shown(got) << " instead of " << shown(c.expected);
    }
    // With the date last saved, the content is not consulted.
    EXPECT_EQ(dateFor(dir.str() + "/holiday.jpg", "holiday.jpg", created, modified, DateSource::saved), modified);
}

// The PNG files programs write (colour profiles, texts of every kind, times, image data in
// many chunks): each dated as Exiv2 dates it when it reads the whole file, both as it is and
// with an eXIf chunk put in just before its end, past every other chunk, so the walk over the
// chunks that passes by files without Exif data goes wherever Exiv2 goes.
TEST(FileDates, InstalledPngFilesAreDatedAsExiv2DatesThem) {
    TestSupport::ScopedTimeZone zone("Europe/Berlin");
    TestSupport::TempDir dir;
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const std::vector<std::string> sources = installedPngFiles(100);
    ASSERT_GE(sources.size(), 20u) << "PNG files under /usr/share";
    static const std::string end = pngChunk("IEND", "");
    std::size_t withExif = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::ifstream in(sources[i], std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string asItIs = dir.write("as it is " + std::to_string(i) + ".png", png);
        EXPECT_EQ(contentCreationDate(asItIs), exiv2OriginalDate(asItIs)) << sources[i];
        if (png.size() < end.size() || png.compare(png.size() - end.size(), end.size(), end) != 0) continue;
        png.insert(png.size() - end.size(), exifChunk("2023:07:04 18:30:00"));
        const std::string dated = dir.write("with exif " + std::to_string(i) + ".png", png);
        const std::optional<TimePoint> exiv2 = exiv2OriginalDate(dated);
        EXPECT_EQ(contentCreationDate(dated), exiv2) << sources[i];
        withExif += exiv2 == localTime(2023, 7, 4, 18, 30);
    }
    // Exiv2 reads an eXIf chunk wherever it is: the files given one are dated.
    EXPECT_GE(withExif * 10, sources.size() * 9);
    // The namespaces the files' XMP packets registered, which Exiv2 keeps until told.
    Exiv2::XmpProperties::unregisterNs();
}

// A download still being written into the space set aside for it: the file's first bytes,
// then a hole up to `size`.
void leaveUnwritten(const std::string& path, std::uint64_t size) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

TEST(FileDates, LargelyUnwrittenFiles) {
    TestSupport::TempDir dir;
    constexpr std::uint64_t MiB = 1 << 20;
    const struct {
        const char* name;
        std::uint64_t written, size;
        bool unwritten;
    } cases[] = {
        {"empty, set aside.pdf", 0, 50ull << 30, true},    {"a head, set aside.pdf", 4096, 50ull << 30, true},
        {"a quarter written.pdf", 1 * MiB, 4 * MiB, true}, {"three quarters written.pdf", 3 * MiB, 4 * MiB, false},
        {"small and empty.pdf", 0, MiB - 1, false},  // too small to matter
        {"all written.pdf", 2 * MiB, 2 * MiB, false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, std::string(c.written, 'x'));
        leaveUnwritten(path, c.size);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(largelyUnwritten(fd, c.size), c.unwritten) << c.name;
        ::close(fd);
    }
}

// Files of 50 GiB, all but their first bytes a hole, as an unfinished download leaves them:
// each is dated from its file dates, and each reader on its own, asked about it directly,
// stops within its bounds (a reader that read on would keep this test running for minutes).
TEST(FileDates, UnfinishedDownloadsAreDatedFromTheirFileDates) {
    TestSupport::TempDir dir;
    const TimePoint created = localTime(2024, 6, 10, 9, 30);
    const TimePoint modified = localTime(2024, 6, 11, 8, 0);
    const std::string folder = dir.str() + "/";
    dir.write("Quarterly report.pdf", "");
    writePdf(folder + "Minutes.pdf", "D:20190302120000Z");
    writeJpeg(folder + "Holiday.jpg", "2023:07:04 18:30:00");
    {
        // A JPEG file cut short inside its first segment, before any image data.
        std::ifstream in(folder + "Holiday.jpg", std::ios::binary);
        std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        dir.write("Holiday cut.jpg", jpeg.substr(0, 20));
    }
    writePngWithExifChunk(folder + "Diagram.png", "2023:07:04 18:30:00");
    {
        // A PNG file cut short after its header chunk.
        std::ifstream in(folder + "Diagram.png", std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        dir.write("Diagram cut.png", png.substr(0, 8 + 25));
    }
    dir.write("Floor plan.tiff", "II*\0");
    dir.write("Cover.heic", std::string("\0\0\0\030ftypheic\0\0\0\0mif1heic", 24));  // its file type box only
    writeMovie(folder + "Interview.mov", "2022-08-15T09:30:00.000000Z");
    const struct {
        const char* name;
        bool readerDates;  // what the reader itself tells of the file, unasked whether it is finished
    } cases[] = {
        {"Quarterly report.pdf", false}, {"Minutes.pdf", false}, {"Holiday.jpg", true},
        {"Holiday cut.jpg", false},      {"Diagram.png", true},  {"Diagram cut.png", false},
        {"Floor plan.tiff", false},      {"Cover.heic", false},  {"Interview.mov", true},
    };
    using Entry = int (*)(const char*, DateReader, std::int64_t*);
    const auto dates = reinterpret_cast<Entry>(Programs::moduleEntry(Programs::datesModuleName, kContentDateEntry));
    const auto media = reinterpret_cast<Entry>(Programs::moduleEntry(Programs::mediaDatesModuleName, kMediaDateEntry));
    ASSERT_TRUE(dates && media);
    for (const auto& c : cases) {
        const std::string path = folder + c.name;
        leaveUnwritten(path, 50ull << 30);
        EXPECT_EQ(dateFor(path, c.name, created, modified, DateSource::original), created) << c.name;
        const DateReader reader = dateReaderFor(lower(ext(path)));
        std::int64_t when = 0;
        EXPECT_EQ((reader.kind == DateReader::media ? media : dates)(path.c_str(), reader, &when) == 1, c.readerDates)
            << c.name;
    }
}

// A PDF document too large to have its cross-reference rebuilt is still dated when its end
// points to its cross-reference, as a finished document's does.
TEST(FileDates, LargePdfDocumentsKeepTheirDates) {
    TestSupport::TempDir dir;
    const std::string path = dir.str() + "/Annual report.pdf";
    writePdf(path, "D:20190302120000Z", ContentDateLimits::pdfScanMax + 1024);
    const TimePoint created = localTime(2024, 6, 10, 9, 30);
    EXPECT_EQ(dateFor(path, "Annual report.pdf", created, created, DateSource::original), utcTime(2019, 3, 2, 12));
}

}  // namespace
