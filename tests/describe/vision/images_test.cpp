#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/text.h"
#include "describe/analyze.h"
#include "describe/files.h"
#include "describe/local.h"
#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/ocr.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {
const std::string kFixtures = QUILLORY_FIXTURES "/describe/";
const std::string kSkimage = "/usr/lib/python3/dist-packages/skimage/data/";
const std::string kMatplotlib = "/usr/share/matplotlib/mpl-data/sample_data/";

bool hasLabel(const Info& info, const std::string& label) {
    return std::find(info.labels.begin(), info.labels.end(), label) != info.labels.end();
}

std::string pngChunk(const std::string& type, const std::string& data) {
    auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    return be32(std::uint32_t(data.size())) + type + data + be32(crc(type + data));
}

// A PNG whose header claims `w` x `h` pixels, followed by a scrap of image data.
std::string pngClaiming(std::uint32_t w, std::uint32_t h) {
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string ihdr = be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + pngChunk("IEND", "");
}

// Inserts a chunk right after a PNG's header chunk.
std::string withChunk(const std::string& png, const std::string& chunk) {
    const std::size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    return png.substr(0, afterHeader) + chunk + png.substr(afterHeader);
}

// A window-like picture: a title bar, a side bar and lines of text on flat colours.
bool screenshot(const std::string& out, bool dark) {
    const std::string bg = dark ? "#1e1e1e" : "#ffffff", fg = dark ? "#d4d4d4" : "#202020",
                      bar = dark ? "#323233" : "#e8e8e8", side = dark ? "#252526" : "#f3f3f3";
    std::vector<std::string> args = {"-size",
                                     "1600x1000",
                                     "xc:" + bg,
                                     "-fill",
                                     bar,
                                     "-draw",
                                     "rectangle 0,0 1600,48",
                                     "-fill",
                                     side,
                                     "-draw",
                                     "rectangle 0,48 300,1000",
                                     "-font",
                                     "DejaVu-Sans",
                                     "-pointsize",
                                     "20",
                                     "-fill",
                                     fg,
                                     "-annotate",
                                     "+20+32",
                                     "Project settings"};
    const char* sideItems[] = {"General", "Appearance", "Accounts", "Notifications", "Privacy"};
    for (int i = 0; i < 5; ++i)
        args.insert(args.end(), {"-annotate", "+24+" + std::to_string(100 + 44 * i), sideItems[i]});
    const char* body[] = {"Quarterly budget review for the marketing team",
                          "Shared with finance and the regional offices",
                          "Last changed on Tuesday by the project owner", "Reminders are sent every Monday morning",
                          "Export the summary as a spreadsheet or a report"};
    for (int i = 0; i < 5; ++i) args.insert(args.end(), {"-annotate", "+340+" + std::to_string(110 + 56 * i), body[i]});
    return TestFiles::convert(args, out);
}
}  // namespace

TEST(Images, ThumbnailsAreBoundedUprightAndFlattened) {
    TempDir dir;
    // 2400 x 600 with an Exif orientation of 6 (turn 90 degrees clockwise to view).
    const std::string plainWide = dir.str() + "/plain.jpg";
    ASSERT_TRUE(TestFiles::convert({"-size", "2400x600", "gradient:white-black"}, plainWide));
    const std::string wide = dir.write("wide.jpg", TestFiles::withOrientation(TestSupport::readFile(plainWide), 6));
    const auto t = thumbnail(wide);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 400);
    EXPECT_EQ(t->height, 1600);
    EXPECT_EQ(t->rgb.size(), 400u * 1600u * 3u);

    // Small images are not enlarged; transparency lies on white; grey becomes three channels.
    const std::string clear = dir.str() + "/clear.png";
    ASSERT_TRUE(TestFiles::convert({"-size", "30x20", "xc:none", "-type", "GrayscaleAlpha"}, clear));
    const auto c = thumbnail(clear);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width, 30);
    EXPECT_EQ(c->height, 20);
    EXPECT_TRUE(std::all_of(c->rgb.begin(), c->rgb.end(), [](std::uint8_t v) { return v == 255; }));

    // A GIF gives its first frame.
    const std::string gif = dir.str() + "/frames.gif";
    ASSERT_TRUE(TestFiles::convert({"-size", "40x40", "xc:red", "xc:blue", "-loop", "0"}, gif));
    const auto g = thumbnail(gif);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->height, 40);
    EXPECT_GT(g->pixel(20, 20)[0], 200);
    EXPECT_LT(g->pixel(20, 20)[2], 50);
}

TEST(Images, EveryListedFormatIsRead) {
    TempDir dir;
    const std::string png = dir.str() + "/notice.png";
    ASSERT_TRUE(TestFiles::textPicture(png, {"Library closed on Monday"}, 36));
    std::vector<std::string> paths = {png, kFixtures + "notice.tiff", kFixtures + "notice.heic"};
    for (const std::string e : {"jpg", "jpeg", "webp", "gif"}) {
        paths.push_back(dir.str() + "/notice." + e);
        ASSERT_TRUE(TestFiles::convert({png}, paths.back()));
    }
    for (const auto& path : paths) EXPECT_EQ(analyze(path).ocr, "Library closed on Monday") << path;
}

TEST(Images, AbsurdAndDamagedImages) {
    TempDir dir;
    // 50,000 x 50,000 claimed: refused from the header, without decoding.
    const std::string huge = dir.write("huge.png", pngClaiming(50000, 50000));
    EXPECT_FALSE(thumbnail(huge));
    EXPECT_TRUE(analyze(huge).ocr.empty());
    EXPECT_TRUE(analyze(huge).labels.empty());

    // A colour profile that cannot be read is ignored: the picture itself is fine.
    const std::string plain = dir.str() + "/plain.png";
    ASSERT_TRUE(TestFiles::textPicture(plain, {"Quarterly budget review"}));
    const std::string badProfile = dir.write(
        "badprofile.png",
        withChunk(TestSupport::readFile(plain), pngChunk("iCCP", std::string("Broken\0\0", 8) + "not zlib data")));
    EXPECT_EQ(analyze(badProfile).ocr, "Quarterly budget review");

    // Other formats under a picture's name are not decoded.
    const std::string svg =
        dir.write("drawing.png", R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100">)"
                                 R"(<text x="10" y="50" font-size="30">Quarterly budget</text></svg>)");
    EXPECT_FALSE(thumbnail(svg));
    const std::string pdfAsJpeg = dir.write("page.jpg", TestFiles::pdf({TestFiles::textStream({"Quarterly budget"})}));
    EXPECT_FALSE(thumbnail(pdfAsJpeg));
    const std::string movAsGif = dir.str() + "/clip.gif";
    fs::copy_file(kFixtures + "clip.mov", movAsGif);
    EXPECT_FALSE(thumbnail(movAsGif));
}

TEST(Images, RecognisedTextComesInReadingOrder) {
    TempDir dir;
    const std::string path = dir.str() + "/receipt.png";
    ASSERT_TRUE(TestFiles::textPicture(path, {"Total", "12.50"}, 32));
    EXPECT_EQ(analyze(path).ocr, "Total | 12.50");

    // Many lines: joined and cut to 400 characters.
    std::vector<std::string> lines;
    for (int i = 0; i < 14; ++i) lines.push_back("Line number " + std::to_string(i) + " of the long notice here");
    const std::string longPath = dir.str() + "/long.png";
    ASSERT_TRUE(TestFiles::textPicture(longPath, lines, 24, 900));
    const Info info = analyze(longPath);
    EXPECT_EQ(charCount(info.ocr), 400u);
    EXPECT_EQ(info.ocr.rfind("Line number 0 of the long notice here | Line number 1 of", 0), 0u) << info.ocr;
}

TEST(Images, RecognisedTextComesMostProminentFirst) {
    // An editor's window: a tool bar with a font box and a sign-in button, a side bar, a
    // status bar, and a page whose heading is read below a line of body text.
    TempDir dir;
    const std::string path = dir.str() + "/Screenshot.png";
    std::vector<std::string> args = {"-size",
                                     "1600x1000",
                                     "xc:white",
                                     "-fill",
                                     "#e8e8e8",
                                     "-draw",
                                     "rectangle 0,0 1600,70",
                                     "-draw",
                                     "rectangle 0,960 1600,1000",
                                     "-font",
                                     "DejaVu-Sans",
                                     "-fill",
                                     "#202020",
                                     "-pointsize",
                                     "16"};
    const std::pair<const char*, const char*> small[] = {
        {"+20+45", "Times New Roman"}, {"+1300+45", "Sign in to your account"},
        {"+20+180", "Recent files"},   {"+20+220", "Shared drafts"},
        {"+20+260", "Trash folder"},   {"+20+985", "Page 1 of 3"}};
    for (const auto& [where, text] : small) args.insert(args.end(), {"-annotate", where, text});
    args.insert(args.end(), {"-pointsize", "20", "-annotate", "+400+160", "Draft for the spring meeting", "-annotate",
                             "+400+330", "Sow the beans after the last frost", "-annotate", "+400+370",
                             "Water the seedlings every other morning", "-pointsize", "40", "-annotate", "+400+260",
                             "Garden planting schedule"});
    ASSERT_TRUE(TestFiles::convert(args, path));
    const Info info = analyze(path);
    EXPECT_EQ(info.ocr.rfind("Garden planting schedule | Draft for the spring meeting | Sow the beans", 0), 0u)
        << info.ocr;
    for (const char* furniture : {"Times New Roman", "Sign in to your account", "Recent files", "Page 1 of 3"}) {
        EXPECT_NE(info.ocr.find(furniture), std::string::npos) << furniture << " is read: " << info.ocr;
        EXPECT_GT(info.ocr.find(furniture), info.ocr.find("Water the seedlings")) << furniture << ": " << info.ocr;
    }
}

TEST(Images, BlockReadingKeepsFarApartItemsApart) {
    // A manual page's running head in a terminal: three items on one row, far apart. The block
    // layout reads the row as one line; they are three lines, as the sparse layout gives them,
    // while words in one item stay together.
    TempDir dir;
    const std::string path = dir.str() + "/Screenshot.png";
    ASSERT_TRUE(TestFiles::convert(
        {"-size", "1366x300", "xc:white", "-font", "DejaVu-Sans-Mono", "-pointsize", "14", "-fill", "black",
         "-annotate", "+4+30", "TAR(1)                        GNU TAR Manual                        TAR(1)",
         "-annotate", "+66+90", "tar - an archiving utility", "-annotate", "+66+130",
         "single file (an archive), and to manipulate such archives."},
        path));
    const auto image = thumbnail(path);
    ASSERT_TRUE(image);
    std::vector<std::string> lines;
    for (const auto& line : recognize(*image, Layout::block)) lines.push_back(line.text);
    const std::vector<std::string> expected = {"TAR(1)", "GNU TAR Manual", "TAR(1)", "tar - an archiving utility",
                                               "single file (an archive), and to manipulate such archives."};
    EXPECT_EQ(lines, expected);
}

TEST(Images, FixedPitchLinesTheSparseReadingPassedOverComeFirst) {
    // The top of a real window whose sparse reading passes over the line that names it and
    // offers one further down: xterm's manual page of ls, and its NAME line.
    const std::string nameLine = "ls - list directory contents";
    const std::string bodyLine = "about the FILEs (the current directory by default)";
    const auto clueOf = [](const std::vector<std::string>& lines) {
        Info info;
        info.ocr = joinLines(lines);
        return clue(info).value_or("(none)");
    };
    const auto image = thumbnail(kFixtures + "manpage-top.png");
    ASSERT_TRUE(image);
    std::vector<std::string> sparse;
    for (const auto& line : recognize(*image, Layout::sparse)) sparse.push_back(line.text);
    EXPECT_EQ(clueOf(sparse), bodyLine);

    const std::vector<std::string> lines = recognizeLines(*image);
    EXPECT_EQ(clueOf(lines), nameLine);
    // The rest of the screen is still read, after it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), bodyLine), lines.end());
}

TEST(Images, ThreadsAnalyseAtTheSameTime) {
    // Each thread has its own recogniser and face finder.
    TempDir dir;
    const std::string a = dir.str() + "/a.png", b = dir.str() + "/b.png";
    ASSERT_TRUE(TestFiles::textPicture(a, {"Total", "12.50"}, 32));
    ASSERT_TRUE(TestFiles::textPicture(b, {"Library closed on Monday"}, 32));
    Info ra, rb;
    std::thread t1([&] { ra = analyze(a); });
    std::thread t2([&] { rb = analyze(b); });
    t1.join();
    t2.join();
    EXPECT_EQ(ra.ocr, "Total | 12.50");
    EXPECT_EQ(rb.ocr, "Library closed on Monday");
}

TEST(Images, DebianSamplePhotos) {
    const struct {
        std::string path;
        bool people;
    } photos[] = {
        {kSkimage + "astronaut.png", true},        {kMatplotlib + "grace_hopper.jpg", true},
        {kSkimage + "camera.png", true},           {kSkimage + "chelsea.png", false},
        {kSkimage + "coffee.png", false},          {kSkimage + "rocket.jpg", false},
        {kSkimage + "motorcycle_left.png", false},
    };
    for (const auto& p : photos) {
        const Info info = analyze(p.path);
        EXPECT_EQ(hasLabel(info, "people"), p.people) << p.path;
        EXPECT_FALSE(hasLabel(info, "screenshot")) << p.path;
        EXPECT_FALSE(hasLabel(info, "crowd")) << p.path;
        EXPECT_FALSE(hasLabel(info, "printed_page")) << p.path;
    }
    // A photographed page, unevenly lit.
    const Info page = analyze(kSkimage + "page.png");
    EXPECT_TRUE(hasLabel(page, "printed_page"));
    EXPECT_TRUE(hasLabel(page, "document"));
    EXPECT_FALSE(hasLabel(page, "screenshot"));
    EXPECT_FALSE(hasLabel(page, "people"));
}

TEST(Images, TextureReadOnAPhotoIsNoText) {
    const struct {
        std::vector<std::string> lines;
        bool texture;
    } cases[] = {
        // Scraps around a torn piece of print, as read on a photographed newspaper page.
        {{"9\\3", "7", "| - 47 blogs about all"}, true},
        {{"I", "Ww", "—_"}, true},
        {{}, true},
        // A sign: words, one or two scraps beside them.
        {{"§", "DOUBLE", "PARKING", "PROHIBITED", "fi"}, false},
        {{"Welcome to Snowdonia National Park"}, false},
        // Much text, even among scraps: a page or a screen photographed.
        {{"a", "b", "c", "Chapter 3 The Tides and the Moon", "Every day the sea rises twice"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(textureRead(c.lines), c.texture) << testing::PrintToString(c.lines);
    // The motorcycle photo's reading is such texture: none of it reaches the description makers.
    EXPECT_EQ(analyze(kSkimage + "motorcycle_left.png").ocr, "");
}

TEST(Images, FiveFacesOrMoreAreACrowd) {
    // Collages of the sample portraits' faces: six, then four; and six cats.
    TempDir dir;
    const std::string a = dir.str() + "/a.png", g = dir.str() + "/g.png", c = dir.str() + "/c.png";
    ASSERT_TRUE(TestFiles::convert({kSkimage + "astronaut.png", "-crop", "200x200+140+40", "+repage"}, a));
    ASSERT_TRUE(TestFiles::convert(
        {kMatplotlib + "grace_hopper.jpg", "-crop", "260x300+130+90", "+repage", "-resize", "200x200!"}, g));
    ASSERT_TRUE(
        TestFiles::convert({kSkimage + "chelsea.png", "-crop", "250x250+50+0", "+repage", "-resize", "200x200!"}, c));
    auto grid = [&](const std::string& name, const std::vector<std::string>& top,
                    const std::vector<std::string>& bottom) {
        std::vector<std::string> args = {"("};
        args.insert(args.end(), top.begin(), top.end());
        args.insert(args.end(), {"+append", ")", "("});
        args.insert(args.end(), bottom.begin(), bottom.end());
        args.insert(args.end(), {"+append", ")", "-append"});
        const std::string out = dir.str() + "/" + name;
        EXPECT_TRUE(TestFiles::convert(args, out));
        return analyze(out).labels;
    };
    EXPECT_EQ(grid("six.png", {a, g, a}, {g, a, g}), (std::vector<std::string>{"people", "crowd"}));
    EXPECT_EQ(grid("four.png", {a, g}, {g, a}), std::vector<std::string>{"people"});
    const auto cats = grid("cats.png", {c, c, c}, {c, c, c});
    EXPECT_EQ(std::count(cats.begin(), cats.end(), "people") + std::count(cats.begin(), cats.end(), "crowd"), 0);
}

TEST(Images, ScreenshotsAndDocumentsAreTold) {
    TempDir dir;
    for (const bool dark : {false, true}) {
        const std::string path = dir.str() + (dark ? "/dark.png" : "/light.png");
        ASSERT_TRUE(screenshot(path, dark));
        const Info info = analyze(path);
        EXPECT_EQ(info.labels.front(), "screenshot") << path;
        EXPECT_TRUE(hasLabel(info, "text")) << path;
        EXPECT_FALSE(hasLabel(info, "people")) << path;
        EXPECT_FALSE(hasLabel(info, "printed_page")) << path;
        EXPECT_NE(info.ocr.find("Quarterly budget review for the marketing team"), std::string::npos) << info.ocr;
    }

    // A screen-capture tool's own mark decides, even without text.
    const std::string blank = dir.str() + "/blank.png";
    ASSERT_TRUE(TestFiles::convert({"-size", "800x600", "xc:#3070c0"}, blank));
    EXPECT_TRUE(analyze(blank).labels.empty());
    const std::string marked = dir.write(
        "marked.png",
        withChunk(TestSupport::readFile(blank), pngChunk("tEXt", std::string("Software\0gnome-screenshot", 25))));
    EXPECT_EQ(analyze(marked).labels, std::vector<std::string>{"screenshot"});

    // A flat graphic with a word or two is no screenshot.
    const std::string logo = dir.str() + "/logo.png";
    ASSERT_TRUE(TestFiles::convert(
        {"-size", "800x400", "xc:white", "-fill", "#d03030", "-draw", "circle 200,200 200,60", "-font", "DejaVu-Sans",
         "-pointsize", "60", "-fill", "black", "-annotate", "+380+220", "Acme"},
        logo));
    EXPECT_FALSE(hasLabel(analyze(logo), "screenshot"));

    // A page of dense text seen through a camera: grain, no flat pixels.
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i) lines.push_back("The committee reviewed the quarterly budget in detail.");
    const std::string clean = dir.str() + "/page.png";
    ASSERT_TRUE(TestFiles::textPicture(clean, lines, 24, 900));
    const std::string photo = dir.str() + "/page.jpg";
    ASSERT_TRUE(TestFiles::convert({clean, "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "92"}, photo));
    const Info page = analyze(photo);
    EXPECT_TRUE(hasLabel(page, "document")) << page.ocr;
    EXPECT_TRUE(hasLabel(page, "printed_page"));
    EXPECT_TRUE(hasLabel(page, "text"));
    EXPECT_FALSE(hasLabel(page, "screenshot"));
}

TEST(Images, SignalsOfTheThresholds) {
    EXPECT_TRUE(isScreenshotSoftware("gnome-screenshot"));
    EXPECT_TRUE(isScreenshotSoftware("Spectacle"));
    EXPECT_TRUE(isScreenshotSoftware("Greenshot"));
    EXPECT_FALSE(isScreenshotSoftware("GIMP 2.10.34"));
    EXPECT_FALSE(isScreenshotSoftware(""));

    ImageSignals s;
    s.flatness = 0.96;
    s.colours = 900;
    s.lines = 2;
    s.chars = 30;
    EXPECT_TRUE(classify(s).empty()) << "flat pixels and two short lines are no screen";
    s.lines = kLabelThresholds.screenMinLines;
    ASSERT_FALSE(classify(s).empty());
    EXPECT_EQ(classify(s).front().identifier, "screenshot");
    s.origin.cameraExif = true;
    EXPECT_TRUE(classify(s).empty()) << "a camera's Exif rules a screen out";

    ImageSignals crowd;
    crowd.faces = {0.95f, 0.9f, 0.85f, 0.8f, 0.78f};
    const auto seen = classify(crowd);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].identifier, "people");
    EXPECT_EQ(seen[1].identifier, "crowd");
    crowd.faces.pop_back();
    EXPECT_EQ(classify(crowd).size(), 1u);
}
