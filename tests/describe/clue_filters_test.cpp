// Lines that pass the line test yet name nothing, and the PDF heading tried after the title.
#include <gtest/gtest.h>

#include "describe/analyze.h"
#include "describe/documents/pdf.h"
#include "describe/local.h"
#include "files.h"
#include "support/support.h"

using namespace Engine;
using TestFiles::pdf;
using TestSupport::TempDir;

namespace {

// Sets just the path and the recognised lines. Several lines go into one string with " | " between
// them, the form that joinLines() produces.
Info ocrInfo(std::string path, std::string ocr) {
    Info i;
    i.path = std::move(path);
    i.ocr = std::move(ocr);
    return i;
}

// A page with `heading` in `headingSize`-point letters and `body` lines in 10-point ones.
std::string pageWithHeading(const std::vector<std::string>& heading, int headingSize,
                            const std::vector<std::string>& body) {
    // TL sets the line step four points above the letter size, so a 28-point heading moves down 32
    // points per line from its start at height 720.
    std::string s =
        "BT /F1 " + std::to_string(headingSize) + " Tf 72 720 Td " + std::to_string(headingSize + 4) + " TL";
    // Tj shows the string and T* moves to the next line. The text goes in unescaped, so callers
    // must pass no backslash or unpaired parenthesis.
    for (const auto& l : heading) s += " (" + l + ") Tj T*";
    // BT starts from the page origin again, so the body begins at height 560 wherever the heading
    // ended. With an empty heading the page shows 10-point text alone.
    s += " ET BT /F1 10 Tf 72 560 Td 12 TL";
    for (const auto& l : body) s += " (" + l + ") Tj T*";
    return s + " ET";
}

}  // namespace

// True means the line is no use as a description. The false rows sit close to the true ones to
// catch a rule grown too broad: "3 Running your program under Memcheck" opens with a number as an
// address does, "Walk down the street at noon" has a street in it, and "Put the garden tools away"
// starts like a prompt.
TEST(Clue, LinesThatNameNothing) {
    const std::pair<const char*, bool> cases[] = {
        // Fill-in prompts and filler text of templates and forms.
        {"Put your LOGO here", true},
        {"Put your oO", true},
        {"Type your name below", true},
        {"Click here to add a title", true},
        {"Insert company logo here", true},
        {"Lorem ipsum dolor sit amet", true},
        // A bracket left open: cut from a longer text, or a check box read as "(".
        {"(Delete cropped pixels", true},
        {"Preview of the selected (widget style", true},
        {"Quarterly review) of sales", true},
        {"Quarterly budget review (draft)", false},
        // A line of a postal address, from a letterhead or a title page.
        {"1305 Grant Avenue, Suite 200", true},
        {"305 Grant Avenue, Suite 200", true},
        {"42 Main Street, Anytown", true},
        {"10 Downing Street, London", true},
        {"1600 Pennsylvania Avenue NW", true},
        {"3 Running your program under Memcheck", false},
        {"Walk down the street at noon", false},
        // One token of joined words.
        {"ca-certificates-java", true},
        {"libreoffice-writer-nogui", true},
        // Lines that do name something.
        {"Quarterly budget review summary", false},
        {"Put the garden tools away", false},
        {"Adding your own fonts", false},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(namesNothing(line), expected) << line;
}

// Two signs of a cut are tested: a last word that is merely the beginning of a listed word, and a
// two-letter piece that is no word. The second counts inside the line as well, as "fr" shows, but
// not at its start, where "ls" may be a command.
TEST(Clue, RecognisedLinesCutInsideAWord) {
    // Keep the words in lower case and ascending order when adding to them. "Foundati" still
    // matches "foundation", so case is ignored there. "it" is not listed yet passes, so short
    // words are known by other means than this list.
    const std::vector<std::string> sorted = {"foundation", "free", "software", "the", "thesis", "zoo"};
    const std::pair<const char*, bool> cases[] = {
        {"License by the Free Software Foundati", true},  // begins "foundation"
        {"License by the Free Software Foundation", false},
        {"information about th", true},  // two letters that are no word
        {"information about the", false},
        {"information about it", false},  // a two-letter word
        {"The document is suitable fr use", true},
        {"ls lists directory contents", false},  // a command opens the line
        {"notes on Gnuplot", false},             // not in the list, and begins no word in it
        {"License by the Free Software Foundati)", false},
        {"Quarterly review XY", false},  // capitals: an abbreviation, not a cut word
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(endsMidWord(line, sorted), expected) << line;
    EXPECT_FALSE(endsMidWord("License by the Free Software Foundati", {})) << "no word list, no test";

    // The recognised line cut short loses to the next good one.
    EXPECT_EQ(clue(ocrInfo("/d/a.png", "information about th | Quarterly budget review summary")),
              "Quarterly budget review summary");
    // Each of these three lines is refused by a rule tested above, so clue() returns nothing
    // instead of settling for the least bad one.
    EXPECT_EQ(clue(ocrInfo("/d/a.png", "Put your oO | ca-certificates-java | (Delete cropped pixels")), std::nullopt);
}

TEST(Clue, RecognisedMenuBarsAndWrappedLines) {
    const struct {
        const char* line;
        bool menuBar, endsOpen;
    } cases[] = {
        {"File Edit View Bookmarks Go Tools Help", true, false},
        {"Search View Document", true, false},
        {"Insert Format Styles Table Form Tools Window Help", true, false},
        {"Open Source Tools for Data Analysis", false, false},
        {"Save the Date for the Summer Party", false, false},
        {"configure option disables many of Libmount and", false, true},
        {"Permission is granted to copy and distribute copies of the", false, true},
        {"Results of the survey of", false, true},
        {"What to look for", false, false},
        {"Who we are", false, false},
        {"Quarterly budget review summary", false, false},
        {"Terms of the agreement (and)", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuBar(c.line), c.menuBar) << c.line;
        EXPECT_EQ(endsOpen(c.line), c.endsOpen) << c.line;
    }
    // The recogniser's order puts a menu bar first; the clue passes over it and a wrapped line.
    EXPECT_EQ(clue(ocrInfo("/d/a.png",
                           "File Edit View Bookmarks Go Tools Help | Permission is granted to copy "
                           "and | Quarterly budget review summary")),
              "Quarterly budget review summary");
    EXPECT_EQ(clue(ocrInfo("/d/a.png", "Search View Document | Results of the survey of")), std::nullopt);
}

TEST(Clue, TemplateTextGivesNoPhrase) {
    // The passage is judged as a whole, so a placeholder counts wherever it stands, as "Lorem
    // ipsum" does after a date. The false rows hold similar pieces that are no placeholder: "name"
    // without "your", and angle brackets used as comparison signs.
    const std::pair<const char*, bool> cases[] = {
        {"Your Name Address Line 1 Ham Inspector Ham and Eggs, Co.", true},
        {"Dear <Recipient's name>, thank you for the letter", true},
        {"Experience Jun. 2008 Lorem ipsum dolor sit amet", true},
        {"write to you@example.com about the garden project", true},
        {"Meeting notes about the garden project", false},
        {"The name of the rose and other stories", false},
        {"if a < b and b > c then the order holds", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(templateText(text), expected) << text;

    // The recognised lines stay empty so that the document text is the one source left for a clue.
    Info doc = ocrInfo("/d/a.odt", "");
    doc.text = "Your Name   Ham Inspector Ham and Eggs, Co. Jun 2011";
    EXPECT_EQ(clue(doc), std::nullopt);
}

// One record is changed step by step, and each check relies on the fields left by the step before.
TEST(Clue, PdfHeadingAfterTheTitle) {
    Info i = ocrInfo("/d/a.pdf", "Quarterly budget review summary");
    // The doubled space comes out single in the result, so clue() tidies the heading as well as
    // choosing it.
    i.heading = "Shared  MIME-info Database";
    EXPECT_EQ(clue(i), "Shared MIME-info Database") << "the heading comes before the recognised lines";
    i.title = "Annual garden project report";
    EXPECT_EQ(clue(i), "Annual garden project report") << "the title comes first";
    // The title must go first: while it is set it wins, and the failing heading would not be
    // reached.
    i.title.reset();
    i.heading = "An Introduction to R";  // fails the line test: the lines are tried next
    EXPECT_EQ(clue(i), "Quarterly budget review summary");
}

TEST(PdfHeading, LargestTextOfTwoOrMoreWords) {
    using Runs = std::vector<SizedText>;
    // Builds a run that ends its line, which is what the third value says. The Octave case sets it
    // to false for runs that the next one continues.
    const auto line = [](std::string text, double size) { return SizedText{std::move(text), size, true}; };
    struct Case {
        const char* what;
        Runs runs;
        std::optional<std::string> heading;
    };
    // In the two-line case "symptote" is largest at 24.8 points but is a single word, so it is
    // passed over, and the two lines at 20.7 are joined with a space. With "R" and "FAQ" passed
    // over in the same way, just the smallest size is left, and that gives no heading.
    const Case cases[] = {
        {"a title above the body",
         {line("Shared MIME-info Database", 24.8), line("This is version 0.21 of the", 10),
          line("specification, last updated 2 October", 10)},
         "Shared MIME-info Database"},
        {"a title set on two lines, under a one-word logo",
         {line("Asymptote: the Vector Graphics", 20.7), line("Language", 20.7), line("For version 2.85", 10.9),
          line("symptote", 24.8), line("body text that runs on and on", 10.9)},
         "Asymptote: the Vector Graphics Language"},
        {"words of one line in several runs",
         {{"Octave ", 12, false},
          {"Quick ", 12, false},
          line("Reference", 12),
          line("Starting Octave today", 8),
          line("octave start an interactive session", 8)},
         "Octave Quick Reference"},
        {"a page all in one size",
         {line("Quarterly budget review", 10), line("for the marketing team", 10)},
         std::nullopt},
        {"only single large words",
         {line("R", 20.7), line("FAQ", 17.2), line("Frequently asked questions", 10.9)},
         std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pageHeading(c.runs), c.heading) << c.what;
}

TEST(PdfHeading, ReadFromTheFirstPage) {
    TempDir dir;
    // Both pages have a heading of 28 points, so reading past the first page would bring the
    // second heading into the result.
    const Info titled = analyze(dir.write(
        "a.pdf", pdf({pageWithHeading({"Garden Project Annual Report"}, 28,
                                      {"This report covers the work done in the garden", "over the last year."}),
                      pageWithHeading({"Second Page Heading Here"}, 28, {"More text on the second page"})})));
    EXPECT_EQ(titled.heading, "Garden Project Annual Report");
    // With a title present clue() would return that, and the next check would say nothing about
    // the heading.
    EXPECT_FALSE(titled.title);
    EXPECT_EQ(clue(titled), "Garden Project Annual Report");

    // Without heading lines the page is all in one size, as in the table case above, so nothing
    // stands out.
    const Info plain = analyze(dir.write(
        "b.pdf", pdf({pageWithHeading({}, 28, {"This report covers the work done in the garden", "and more"})})));
    EXPECT_FALSE(plain.heading);
}
