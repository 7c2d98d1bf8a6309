#include "describe/local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/text.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {

const WordSet noDictionary;

Info ocrInfo(std::string path, std::string ocr, std::vector<std::string> labels = {}) {
    Info i;
    i.path = std::move(path);
    i.ocr = std::move(ocr);
    i.labels = std::move(labels);
    return i;
}

Settings desktop() {
    Settings s;
    s.folders = {"/Users/me/Desktop"};
    return s;
}

}  // namespace

TEST(LineOK, NamesOfInstalledSoftwareAreWords) {
    TempDir dir;
    // Three stanzas as dpkg writes them; only the package names count.
    const std::string status = dir.write("status",
                                         "Package: ghostscript\nStatus: install ok installed\nVersion: 10.0.0\n"
                                         "Description: interpreter for the PostScript language\n\n"
                                         "Package: libjson-c5\nStatus: install ok installed\n\n"
                                         "Package: ffmpeg-doc\nDepends: libzstd1\n");
    const WordSet names = softwareNames(status);
    const WordSet expected = {"ghostscript", "libjson", "json", "ffmpeg", "doc"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(softwareNames(dir.str() + "/missing").empty());
    dir.write("bin/gunzip", "");
    dir.write("bin/x86_64-linux-gnu-gcc-12", "");
    const WordSet programs = {"gunzip", "linux", "gnu", "gcc"};
    EXPECT_EQ(programNames(dir.str() + "/bin"), programs);
    EXPECT_TRUE(programNames(dir.str() + "/missing").empty());

    // A title naming a product passes with the names beside the English words, and junk still fails.
    WordSet english = {"using", "with", "files", "color", "management", "encoder", "and", "decoder"};
    const std::pair<const char*, bool> cases[] = {
        {"Using Ghostscript with PDF files", true}, {"json JSON encoder and decoder", true},
        {"Ghostscript Color Management", true},     {"Using Ghoztscript with PDF files", false},
        {"Ffmpegx encoder and decoder", false},
    };
    WordSet both = english;
    both.insert(names.begin(), names.end());
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(lineOK(line, both), expected) << line;
        EXPECT_FALSE(lineOK(line, english)) << line << " needs the names";
    }
}

TEST(LineOK, CapitalisedDocumentationNamesAreWords) {
    TempDir dir;
    // Packages' documentation folders as Debian installs them; only names in capitals count.
    for (const char* file : {"python3/HOWTO", "python3/README.Debian", "python3/changelog.gz", "openssl/FAQ.md",
                             "openssl/CODE_OF_CONDUCT.md", "openssl/LIBRARY", "openssl/Makefile", "openssl/html/INDEX",
                             "zlib/copyright", "zlib/ChangeLog", "zlib/X11"})
        dir.write(std::string("doc/") + file, "");
    dir.write("doc/NOTES", "");  // a file among the packages' folders
    const WordSet expected = {"howto", "readme", "faq", "code", "conduct", "library"};
    EXPECT_EQ(documentationNames(dir.str() + "/doc"), expected);
    EXPECT_TRUE(documentationNames(dir.str() + "/missing").empty());

    const WordSet english = {"regular", "expression", "sorting", "the", "python", "language"};
    WordSet both = english;
    both.insert(expected.begin(), expected.end());
    for (const char* line : {"Regular Expression HOWTO", "Python Sorting HOWTO"}) {
        EXPECT_TRUE(lineOK(line, both)) << line;
        EXPECT_FALSE(lineOK(line, english)) << line << " needs the names";
    }
    EXPECT_FALSE(lineOK("Regular Expression HOWT", both));
}

TEST(LineOK, EachRuleWithoutDictionary) {
    const std::pair<std::string, bool> cases[] = {
        {"Quarterly budget review for marketing", true},
        // 2: junk characters
        {"Version2 release notes today", false},
        {"Release 2nd notes today ok", false},
        {"Loading... please wait now", false},
        {"Loading\xe2\x80\xa6 please wait now", false},
        {"Settings > General > About", false},
        {"snake_case variable name here", false},
        {"Price = cost plus margin", false},
        {"Tilde ~ home folder path", false},
        // 3: three to nine words
        {"Quarterly budget", false},
        {"one two three four five six seven eight nine", true},
        {"one two three four five six seven eight nine ten", false},
        // 4: ten to seventy characters
        {"Aa bb cc", false},
        {"Ab cd efg", false},
        {"Abc de fgh", true},  // ten characters, two long words
        // 5: contact and numbers, case-sensitive
        {"Write to me@example here please", false},
        {"Visit http colon slash today", false},
        {"Visit www.example page today", false},
        {"Invoice 2023 for March", false},
        {"Invoice 202 for March", true},
        {"Visit HTTP colon slash today", true},
        {"Visit WWW page later today", true},
        // 6: lone letter
        {"This is a test line", false},
        {"Notes that I wrote today", false},
        {"Don't stop the music now", true},
        // 7: pronoun tag in any case
        {"Pronouns: she/her profile page", false},
        {"Pronouns THEY/THEM profile page", false},
        {"Notes he/him wrote down", false},
        // 8: at least two long words
        {"Go to my shop", false},
        {"Go to my shop now", true},
        // 10: not only menu words
        {"File Edit View Window Help", false},
        {"Save Cancel Close Done", false},
        {"Save the quarterly report", true},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(lineOK(line, noDictionary), expected) << line;

    // 70 characters may pass, 71 fail; so does 9.
    const std::string seventy = "Quarterly budget reviews for international marketing departments today";
    ASSERT_EQ(charCount(seventy), 70u);
    EXPECT_TRUE(lineOK(seventy, noDictionary));
    EXPECT_FALSE(lineOK(seventy + "s", noDictionary));
    // Characters are user-perceived: a decomposed ä (two code points) counts once.
    const std::string decomposed = "Qua\xcc\x88rterly budget reviews for international marketing departments today";
    ASSERT_EQ(charCount(decomposed), 70u);
    EXPECT_TRUE(lineOK(decomposed, noDictionary));
    EXPECT_FALSE(lineOK(decomposed + "s", noDictionary));
}

TEST(LineOK, DictionaryNeedsFourFifthsOfLongWords) {
    const WordSet dict = {"quarterly", "budget", "review", "summary", "the", "don't", "o’clock"};
    EXPECT_TRUE(lineOK("Quarterly budget review summary zorblax", dict));  // 4 of 5
    EXPECT_FALSE(lineOK("Quarterly budget review zorblax", dict));         // 3 of 4
    EXPECT_TRUE(lineOK("Don't review the budget", dict));
    EXPECT_FALSE(lineOK("Don't review thee budget", dict));          // 3 of 4
    EXPECT_TRUE(lineOK("'Quarterly' budget review summary", dict));  // apostrophes trimmed
    EXPECT_TRUE(lineOK("Quarterly budget o’clock summary", dict));
}

TEST(Dictionary, LoadedLowerCasedOnceFromTheSystemList) {
    TestSupport::TempDir dir;
    const auto good = dir.write("words", "Apple\n\nZÜRICH\nbanana\n");
    EXPECT_EQ(loadWords(good), (WordSet{"apple", "zürich", "banana"}));
    EXPECT_TRUE(loadWords(dir.write("latin1", "caf\xe9\n")).empty()) << "a list that is not UTF-8 gives nothing";
    EXPECT_TRUE(loadWords(dir.str() + "/missing").empty());

    const WordSet& system = words();
    EXPECT_EQ(&system, &words());
    EXPECT_TRUE(system.count("quarterly")) << "the wamerican list is installed";
    EXPECT_TRUE(system.count("metadata")) << "the larger wamerican-huge list is used";
    EXPECT_TRUE(lineOK("Reading codec metadata from video files"));
    EXPECT_TRUE(system.count("english")) << "entries are lower-cased";
    EXPECT_TRUE(lineOK("Quarterly budget review summary"));
    EXPECT_FALSE(lineOK("Qwzx budget vbnrt summary plokij")) << "the process dictionary is used";
}

TEST(Clue, TitleThenRecognisedLinesThenDocumentPhrase) {
    Info i = ocrInfo("/d/a.pdf", "");
    i.title = "  Quarterly budget review summary\t";
    EXPECT_EQ(clue(i), "Quarterly budget review summary");

    i.title = "Microsoft Word - report.docx";
    i.ocr = "Back | Quarterly   budget review summary | Cancel";
    EXPECT_EQ(clue(i), "Quarterly budget review summary") << "a bad title falls through to the lines";

    for (const char* bad : {"Budget review notes.PDF", "microsoft budget review notes", "Untitled budget review"}) {
        i.title = bad;
        EXPECT_EQ(clue(i), "Quarterly budget review summary") << bad;
    }
    i.title = "Go home";  // long enough, but not a good line
    EXPECT_EQ(clue(i), "Quarterly budget review summary");

    // A long title is tested on its first 70 characters and returned whole.
    const std::string longTitle =
        "Quarterly budget reviews for international marketing departments today plus appendix";
    i.title = longTitle;
    EXPECT_EQ(clue(i), longTitle);

    Info doc = ocrInfo("/d/a.docx", "");
    doc.text = "mail me@example.com then see https://x.example/a Meeting notes about the garden project. More text";
    EXPECT_EQ(clue(doc), "Meeting notes about the garden project");
    doc.text = "Go to my shop. Meeting notes about the garden project";
    EXPECT_EQ(clue(doc), std::nullopt) << "only the first phrase is tried";
    doc.text = "short words only";
    EXPECT_EQ(clue(doc), std::nullopt);
    // A phrase is made of whole words: it stops before a word with other letters or digits
    // rather than cutting it, and never starts inside one.
    doc.text = "Quarterly budget review for marketing Café naïve résumé";
    EXPECT_EQ(clue(doc), "Quarterly budget review for marketing");
    doc.text = "naïve notes about the garden project";
    EXPECT_EQ(clue(doc), "notes about the garden project");
    doc.text = "Report2024 notes about the garden project";
    EXPECT_EQ(clue(doc), "notes about the garden project");

    EXPECT_EQ(clue(ocrInfo("/d/a.png", "|| Total | 12.50 |")), std::nullopt);
    EXPECT_EQ(clue(Info{}), std::nullopt);
}

TEST(Clue, DocumentPhraseOpensASentenceAndIsNoForm) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        // A phrase that starts mid-sentence gives way to one that opens a sentence.
        {"3 of 12 pages with notes about the garden. Minutes of the annual general meeting",
         "Minutes of the annual general meeting"},
        // A run of a form's field labels gives way too.
        {"Name Date Signature Address Phone. Minutes of the annual general meeting",
         "Minutes of the annual general meeting"},
        {"Name Date Signature Address Phone", std::nullopt},
        // Joining words at the end of an eight-word phrase go.
        {"Minutes of the annual general meeting of the board held in March", "Minutes of the annual general meeting"},
        // A web address leaves no piece behind ("com for the ...").
        {"See www.example.com for the release notes and more", "for the release notes and more"},
        {"Garden notes at example.org about the planting season", "about the planting season"},
        // With nothing better, the first phrase, and the line test has the last word.
        {"naïve notes about the garden project", "notes about the garden project"},
        {"Go to my shop. Meeting notes about the garden project", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        Info doc = ocrInfo("/d/a.docx", "");
        doc.text = text;
        EXPECT_EQ(clue(doc), expected) << text;
    }
}

TEST(DescribeLocal, PrivatePhotosLabelsAndKinds) {
    const Settings s = desktop();
    Info photo = ocrInfo("/Users/me/Desktop/Acme offsite/IMG_0042.jpg", "Quarterly budget review summary",
                         {"people", "adult", "outdoor"});
    EXPECT_EQ(describeLocal(photo, s), "Acme offsite - Personal photo");
    photo.path = "/Users/me/Desktop/IMG_0042.jpg";
    EXPECT_EQ(describeLocal(photo, s), "Personal photo");

    Info dog = ocrInfo("/Users/me/Desktop/Garden/IMG_7.png", "", {"plant", "dog", "sticky_note", "grass_lawn", "cat"});
    EXPECT_EQ(describeLocal(dog, s), "Garden - dog and grass lawn image");
    dog.labels = {"plant", "dog"};
    EXPECT_EQ(describeLocal(dog, s), "Garden - dog image");
    dog.path = "/Users/me/Desktop/IMG_7.png";
    EXPECT_EQ(describeLocal(dog, s), std::nullopt) << "labels alone never make a description";

    const Info shot = ocrInfo("/Users/me/Desktop/Acme onboarding/Screenshot 2024-05-01 at 10.00.00.png",
                              "Back | Quarterly budget review summary | Cancel", {"screenshot"});
    EXPECT_EQ(describeLocal(shot, s), "Acme onboarding - Quarterly budget review summary screenshot");

    const Info named = ocrInfo("/Users/me/Desktop/Screenshot 1.png", "Screenshot of the quarterly budget");
    EXPECT_EQ(describeLocal(named, s), "Screenshot of the quarterly budget") << "kind already in the description";

    Info pdf = ocrInfo("/Users/me/Desktop/Screenshot 2024.pdf", "");
    pdf.title = "Quarterly budget review summary";
    EXPECT_EQ(describeLocal(pdf, s), "Quarterly budget review summary") << "no kind on a PDF";

    Info doc = ocrInfo("/Users/me/Desktop/Acme/scan: 1.txt", "");
    doc.text = "Meeting notes about the garden project";
    EXPECT_EQ(describeLocal(doc, s), "Acme - Meeting notes about the garden project");

    EXPECT_EQ(describeLocal(ocrInfo("/Users/me/Desktop/IMG_1.heic", ""), s), std::nullopt);
    EXPECT_EQ(describeLocal(ocrInfo("/Users/me/Desktop/?/scan.pdf", "", {"<|>"}), s), std::nullopt)
        << "nothing is left once cleaned";
}

TEST(DescribeLocal, CleanedAndCutTo105Characters) {
    Settings s;
    s.folders = {"/r"};
    const std::string folder = "Quarterly planning: finance ops team folder";  // 43 characters
    Info i = ocrInfo("/r/Acme Holdings International/" + folder + "/IMG_1.png",
                     "Quarterly budget reviews for international marketing departments today");
    const auto d = describeLocal(i, s);
    ASSERT_TRUE(d);
    EXPECT_EQ(charCount(*d), 105u);
    EXPECT_EQ(*d, prefixChars("Acme Holdings International - Quarterly planning finance ops team folder - Quarterly "
                              "budget reviews for international marketing departments today image",
                              105));
}

TEST(DescribeLocal, RecordingsByFolderKindAndLength) {
    const Settings s = desktop();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::tuple<const char*, std::optional<double>, std::optional<std::string>> cases[] = {
        {"/Users/me/Desktop/Acme onboarding/Screen Recording 2024-05-01 at 10.00.00.mov", 185.0,
         "Acme onboarding screen recording (3 min)"},
        {"/Users/me/Desktop/Acme onboarding/IMG_0001.MOV", 90.0, "Acme onboarding video (2 min)"},
        {"/Users/me/Desktop/Acme onboarding/IMG_0001.mp4", 30.0, "Acme onboarding video (30 sec)"},
        {"/Users/me/Desktop/Acme onboarding/IMG_0001.mp4", 60.0, "Acme onboarding video (1 min)"},
        {"/Users/me/Desktop/Acme onboarding/IMG_0001.mp4", 59.9, "Acme onboarding video (59 sec)"},
        {"/Users/me/Desktop/Acme onboarding/IMG_0001.m4v", nan, "Acme onboarding video"},
        {"/Users/me/Desktop/Acme onboarding/IMG_0001.m4v", inf, "Acme onboarding video"},
        {"/Users/me/Desktop/Acme onboarding/IMG_0001.m4v", std::nullopt, "Acme onboarding video"},
        {"/Users/me/Desktop/Holiday videos/IMG_0001.mov", 600.0, "Holiday videos (10 min)"},
        {"/Users/me/Desktop/IMG_0001.mov", 185.0, std::nullopt},
        {"/Users/me/Desktop/Acme onboarding/memo.m4a", 185.0, "Acme onboarding audio recording (3 min)"},
        // What recorders on Linux write.
        {"/Users/me/Desktop/Lectures/Physics/Screencast from 2026-12-13 08-15-30.webm", 2700.0,
         "Lectures - Physics screen recording (45 min)"},
        {"/Users/me/Desktop/Lectures/Physics/VID_20261213_081530.mkv", 89.5, "Lectures - Physics video (1 min)"},
        {"/Users/me/Desktop/Lectures/Physics/VID_20261213_081530.mkv", 90.0, "Lectures - Physics video (2 min)"},
        {"/Users/me/Desktop/Meetings/Voice 001.ogg", 2520.0, "Meetings audio recording (42 min)"},
        {"/Users/me/Desktop/Band practice/New Recording 3.opus", 7.9, "Band practice audio recording (7 sec)"},
        {"/Users/me/Desktop/Band practice/New Recording 3.wav", 0.4, "Band practice audio recording (0 sec)"},
        {"/Users/me/Desktop/Band practice/Voice 002.mp3", std::nullopt, "Band practice audio recording"},
        {"/Users/me/Desktop/Band practice/Voice 003.wav", nan, "Band practice audio recording"},
        {"/Users/me/Desktop/Voice 001.ogg", 2520.0, std::nullopt},
        {"/Users/me/Desktop/Downloads/Screencast from 2026-12-13 08-15-30.webm", 60.0, std::nullopt},
        {"/Users/me/Desktop/Recordings/Voice 001.ogg", 60.0, "Recordings audio recording (1 min)"},
        {"/Users/me/Desktop/Audio recordings/Voice 001.ogg", 60.0, "Audio recordings (1 min)"},
    };
    for (const auto& [path, dur, expected] : cases) {
        Info i = ocrInfo(path, "");
        i.dur = dur;
        EXPECT_EQ(describeLocal(i, s), expected) << path << " " << (dur ? *dur : -1);
    }
}
