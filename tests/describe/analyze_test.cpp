/*
 * Runs analyze() on files on disk and checks the whole record it returns. Inputs are made in a
 * temporary folder or taken from the fixture folder, and many results are compared with a record
 * that holds nothing but the path, so a field filled by mistake fails the test too. Together the
 * tests pin the choice of reader by extension, the one field that media files fill, and the empty
 * record that unreadable input gives.
 */
#include "describe/analyze.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "base/text.h"
#include "files.h"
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

// The bad-input test walks this list, so a newly supported extension is tried against empty,
// random and unreadable files once it is added here.
const char* const kAllExtensions[] = {"png", "jpg", "jpeg", "heic", "webp", "gif", "tiff", "pdf",
                                      "mov", "mp4", "m4a",  "m4v",  "docx", "doc", "rtf",  "txt"};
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
    for (const auto& [name, seconds] : {std::pair{"tone.m4a", 1.5}, {"clip.mov", 2.6}, {"clip.mp4", 2.6}}) {
        const Info info = analyze(kFixtures + name);
        Info expected = emptyRecord(kFixtures + name);
        ASSERT_TRUE(info.dur) << name;
        EXPECT_NEAR(*info.dur, seconds, 0.05) << name;
        // A measured duration cannot be matched exactly, so it is copied into the expected record
        // once it is known to be within 0.05 seconds. The comparison below then shows that nothing
        // else was filled.
        expected.dur = info.dur;
        EXPECT_EQ(info, expected) << name;
    }
}

// Sixteen extensions with four bad inputs each, plus eight truncated files, make 72 paths. They
// are gathered first and analysed in the loop at the end.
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
    for (const std::string& whole : {picture, jpeg, webp, gif, kFixtures + "clip.mov", kFixtures + "clip.mp4",
                                     kFixtures + "tone.m4a", kFixtures + "memo.docx"}) {
        const std::string bytes = TestSupport::readFile(whole);
        // Pictures lose their second half; media and archives all but their first bytes.
        const bool picture = ext(whole) == "png" || ext(whole) == "jpg" || ext(whole) == "webp" || ext(whole) == "gif";
        // Here picture is the bool just above, which hides the path string of the same name. Each
        // source has a different extension, so no truncated file overwrites another.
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
