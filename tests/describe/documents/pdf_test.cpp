#include <gtest/gtest.h>

#include "describe/analyze.h"
#include "describe/files.h"
#include "describe/vision/image.h"
#include "support/support.h"

using namespace Engine;
using TestFiles::pdf;
using TestFiles::textStream;
using TestSupport::TempDir;

namespace {
const std::string kFixtures = QUILLORY_FIXTURES "/describe/";
}

TEST(Pdf, TitleAndTheTextOfTheFirstTwoPages) {
    TempDir dir;
    const std::string report =
        dir.write("report.pdf", pdf({textStream({"Quarterly budget review", "for the marketing team"}),
                                     textStream({"Second page"}), textStream({"Third page is never read"})},
                                    "/Title (Budget review 2024)"));
    const Info info = analyze(report);
    EXPECT_EQ(info.title, "Budget review 2024");
    EXPECT_EQ(info.text, "Quarterly budget review for the marketing team Second page ");
    EXPECT_EQ(info.ocr, "");  // enough text: not rendered
    EXPECT_TRUE(info.labels.empty());
    EXPECT_FALSE(info.dur);

    // Titles that are not strings are absent; UTF-16 titles are read.
    EXPECT_FALSE(analyze(dir.write("a.pdf", pdf({textStream({"More than twenty characters"})}, "/Title 42"))).title);
    EXPECT_FALSE(analyze(dir.write("b.pdf", pdf({textStream({"More than twenty characters"})}, "/Title [(x)]"))).title);
    EXPECT_FALSE(analyze(dir.write("c.pdf", pdf({textStream({"More than twenty characters"})}))).title);
    EXPECT_EQ(
        analyze(dir.write("d.pdf", pdf({textStream({"More than twenty characters"})}, "/Title <FEFF00430061006600E9>")))
            .title,
        "Caf\xC3\xA9");
}

TEST(Pdf, NearlyEmptyPagesAreRenderedAndRecognised) {
    TempDir dir;
    // Pages A, B, C: text "A B " (the third is not read), trimmed 3 characters, so page 0 is
    // rendered and read.
    const std::string letters =
        dir.write("letters.pdf", pdf({textStream({"A"}), textStream({"B"}), textStream({"C"})}));
    const Info info = analyze(letters);
    EXPECT_EQ(info.text, "A B ");
    EXPECT_EQ(info.ocr, "A");

    // 19 characters after trimming are few enough; 20 are not.
    const Info nineteen = analyze(dir.write("n19.pdf", pdf({textStream({"Nineteen characters"})})));
    EXPECT_EQ(nineteen.ocr, "Nineteen characters");
    const Info twenty = analyze(dir.write("n20.pdf", pdf({textStream({"Twenty characters ok"})})));
    EXPECT_EQ(twenty.ocr, "");

    // A scan: the page is one picture of text.
    const std::string picture = dir.str() + "/scan.png";
    ASSERT_TRUE(TestFiles::textPicture(picture, {"Minutes of the annual meeting", "held on the first of May"}, 36));
    const auto bitmap = thumbnail(picture);
    ASSERT_TRUE(bitmap);
    const Info scan = analyze(dir.write("scan.pdf", TestFiles::scannedPdf(*bitmap)));
    EXPECT_EQ(scan.text, " ");
    EXPECT_EQ(scan.ocr, "Minutes of the annual meeting | held on the first of May");
    EXPECT_EQ(scan.labels, std::vector<std::string>{"text"});  // a page, never a screenshot
}

TEST(Pdf, DocumentsThatDoNotOpen) {
    TempDir dir;
    // No pages: it opens, holds no text and has nothing to render.
    const std::string none = dir.write("none.pdf", pdf({}, "/Title (Empty)"));
    Info expected;
    expected.path = none;
    expected.title = "Empty";
    EXPECT_EQ(analyze(none), expected);

    // Not a PDF, a password-locked one, one cut short: the empty record.
    const std::string bytes = pdf({textStream({"Quarterly budget review"})}, "/Title (Budget)");
    for (const std::string& path : {dir.write("fake.pdf", "%PDF-1.4 nothing else"),
                                    dir.write("cut.pdf", bytes.substr(0, 30)), kFixtures + "locked.pdf"}) {
        Info empty;
        empty.path = path;
        EXPECT_EQ(analyze(path), empty) << path;
    }
}
