#include "describe/analyze.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "base/text.h"
#include "files.h"
#include "recordings.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {
const std::string kFixtures = QUILLORY_FIXTURES "/describe/";

Info emptyRecord(const std::string& path) {
    Info info;
    info.path = path;
    return info;
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. n must be at
// least 1, because the first byte is overwritten after the fill.
std::string randomBytes(std::size_t n) {
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen() & 0xFF);
    s[0] = '\xFF';  // never valid UTF-8
    return s;
}

const char* const kAllExtensions[] = {"png", "jpg",  "jpeg", "heic", "webp", "gif", "tiff", "pdf", "mov", "mp4", "m4a",
                                      "m4v", "webm", "mkv",  "ogg",  "opus", "wav", "docx", "doc", "rtf", "txt"};
}  // namespace

TEST(Analyze, DispatchGoesByTheLowerCasedExtension) {
    TempDir dir;
    const std::string photo = dir.str() + "/Photo.JPG";
    ASSERT_TRUE(TestFiles::textPicture(photo, {"Quarterly budget review"}));
    const Info image = analyze(photo);
    EXPECT_EQ(image.path, photo);
    EXPECT_EQ(image.ocr, "Quarterly budget review");
    EXPECT_FALSE(image.title);
    EXPECT_FALSE(image.dur);
    EXPECT_EQ(image.text, "");

    // The expected text ends in a space: analyze() hands on the page text without trimming it.
    const std::string scan =
        dir.write("scan.PDF", TestFiles::pdf({TestFiles::textStream({"Minutes of the annual meeting"})}));
    EXPECT_EQ(analyze(scan).text, "Minutes of the annual meeting ");

    const std::string clip = dir.str() + "/clip.M4V";
    fs::copy_file(kFixtures + "clip.mp4", clip);
    const Info media = analyze(clip);
    // Stops the test here if there is no duration, since the next line dereferences it.
    ASSERT_TRUE(media.dur);
    EXPECT_NEAR(*media.dur, 2.6, 0.05);
    EXPECT_EQ(media.ocr, "");
    EXPECT_TRUE(media.labels.empty());

    // Readable content under a name outside every list gives nothing.
    const std::string text = "Quarterly budget review\n";
    // The last suffix decides, so "notes.txt.bak" is no text file, and a name that is nothing but
    // ".txt" counts as having no extension.
    for (const std::string name : {"notes", "notes.zip", "notes.md", "notes.txt.bak", ".txt", "archive.tar.gz"}) {
        const std::string path = dir.write(name, text);
        EXPECT_EQ(analyze(path), emptyRecord(path)) << name;
    }
    // MP3 is in no list, though it is audio.
    EXPECT_EQ(analyze(kFixtures + "tone.mp3"), emptyRecord(kFixtures + "tone.mp3"));
}

TEST(Analyze, MediaGivesOnlyTheDuration) {
    TempDir dir;
    // A recording streamed to disk, longer than the end read for its last timestamps; the same
    // cut short, as a recorder that stopped leaves it; one whose timestamps start late.
    const std::string streamed = dir.str() + "/streamed.mkv";
    ASSERT_TRUE(TestFiles::streamedMatroska(streamed, 60));
    const std::string bytes = TestSupport::readFile(streamed);
    ASSERT_GT(bytes.size(), 9u << 20) << "more than the end read";
    const std::string cut = dir.write("cut.webm", bytes.substr(0, bytes.size() * 3 / 4));
    const std::string late = dir.str() + "/late.mkv";
    ASSERT_TRUE(TestFiles::streamedMatroska(late, 5, 100));
    // Sounds shipped by Debian (sound-theme-freedesktop's Ogg Vorbis, alsa-utils' WAV), under
    // the names a sound recorder gives.
    const std::string vorbis = dir.str() + "/Recording 3.ogg";
    fs::copy_file("/usr/share/sounds/freedesktop/stereo/complete.oga", vorbis);
    const std::string wav = dir.str() + "/Recording 4.WAV";
    fs::copy_file("/usr/share/sounds/alsa/Front_Center.wav", wav);

    const std::pair<std::string, double> cases[] = {
        {kFixtures + "tone.m4a", 1.5},
        {kFixtures + "clip.mov", 2.6},
        {kFixtures + "clip.mp4", 2.6},
        {kFixtures + "clip.webm", 2.6},
        {kFixtures + "clip.mkv", 2.6},
        {kFixtures + "streamed.webm", 2.6},  // no length in the header
        {kFixtures + "tone.opus", 1.5},
        {kFixtures + "streamed.wav", 1.5},  // no sizes in the header
        {vorbis, 1.09},
        {wav, 1.43},
        {streamed, 60},
        {cut, 45},
        {late, 5},
    };
    for (const auto& [path, seconds] : cases) {
        const Info info = analyze(path);
        Info expected = emptyRecord(path);
        ASSERT_TRUE(info.dur) << path;
        EXPECT_NEAR(*info.dur, seconds, 0.5) << path;
        expected.dur = info.dur;
        EXPECT_EQ(info, expected) << path;
    }
}

TEST(Analyze, MediaIsReadOnlyByTheReaderItsExtensionNames) {
    TempDir dir;
    const struct {
        const char* fixture;
        const char* name;
    } cases[] = {
        {"clip.mp4", "clip.webm"},    {"clip.webm", "clip.mp4"}, {"tone.opus", "tone.wav"},
        {"streamed.wav", "tone.ogg"}, {"tone.m4a", "tone.opus"}, {"clip.mkv", "clip.mov"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.str() + "/" + c.name;
        fs::copy_file(kFixtures + c.fixture, path, fs::copy_options::overwrite_existing);
        EXPECT_EQ(analyze(path), emptyRecord(path)) << c.fixture << " as " << c.name;
    }
    // A playlist naming a local file is no media file, whatever reader its text would call for.
    const std::string clip = dir.str() + "/clip.mp4";
    fs::copy_file(kFixtures + "clip.mp4", clip, fs::copy_options::overwrite_existing);
    for (const char* name : {"list.mp4", "list.mkv", "list.ogg"}) {
        const std::string path = dir.write(name, "#EXTM3U\n#EXTINF:2.6,\n" + clip + "\n#EXT-X-ENDLIST\n");
        EXPECT_EQ(analyze(path), emptyRecord(path)) << name;
        const std::string concat =
            dir.write(std::string("concat-") + name, "ffconcat version 1.0\nfile '" + clip + "'\n");
        EXPECT_EQ(analyze(concat), emptyRecord(concat)) << name;
    }
}

TEST(Analyze, BadInputGivesTheEmptyRecord) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* e : kAllExtensions) {
        paths.push_back(dir.write(std::string("zero.") + e, ""));
        paths.push_back(dir.write(std::string("garbage.") + e, randomBytes(4096)));
        // A folder or a dangling link bearing the name cannot be read as a file.
        fs::create_directory(dir.path() / (std::string("folder.") + e));
        paths.push_back(dir.str() + "/folder." + e);
        fs::create_symlink(dir.path() / "missing", dir.path() / (std::string("dangling.") + e));
        paths.push_back(dir.str() + "/dangling." + e);
    }
    // Real files cut short.
    const std::string picture = dir.str() + "/whole.png";
    ASSERT_TRUE(TestFiles::textPicture(picture, {"Quarterly budget review", "for marketing"}));
    const std::string jpeg = dir.str() + "/whole.jpg";
    ASSERT_TRUE(TestFiles::convert({picture, "-quality", "90"}, jpeg));
    const std::string webp = dir.str() + "/whole.webp";
    ASSERT_TRUE(TestFiles::convert({picture}, webp));
    const std::string gif = dir.str() + "/whole.gif";
    ASSERT_TRUE(TestFiles::convert({picture}, gif));
    for (const std::string& whole :
         {picture, jpeg, webp, gif, kFixtures + "clip.mov", kFixtures + "clip.mp4", kFixtures + "tone.m4a",
          kFixtures + "clip.webm", kFixtures + "clip.mkv", kFixtures + "tone.opus", kFixtures + "memo.docx"}) {
        const std::string bytes = TestSupport::readFile(whole);
        // Pictures lose their second half; media and archives all but their first bytes.
        const bool picture = ext(whole) == "png" || ext(whole) == "jpg" || ext(whole) == "webp" || ext(whole) == "gif";
        paths.push_back(dir.write("truncated." + ext(whole), bytes.substr(0, picture ? bytes.size() / 2 : 100)));
    }
    for (const auto& path : paths) EXPECT_EQ(analyze(path), emptyRecord(path)) << path;
}

TEST(Analyze, OpensOnlyRegularFiles) {
    // A named pipe would block any reader; with no listed extension nothing opens it.
    TempDir dir;
    // Opening a pipe for reading waits for a writer, and there is none, so a mistake here shows as
    // a hanging test and not as a failed check.
    const std::string fifo = dir.str() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(analyze(fifo), emptyRecord(fifo));
    const std::string zipFifo = dir.str() + "/pipe.zip";
    ASSERT_EQ(mkfifo(zipFifo.c_str(), 0600), 0);
    EXPECT_EQ(analyze(zipFifo), emptyRecord(zipFifo));
    // With a listed extension, only regular files are opened.
    const std::string txtFifo = dir.str() + "/pipe.txt";
    ASSERT_EQ(mkfifo(txtFifo.c_str(), 0600), 0);
    EXPECT_EQ(analyze(txtFifo), emptyRecord(txtFifo));
}
