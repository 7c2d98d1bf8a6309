#pragma once
// PDF reading through poppler-cpp: the title, the text of the first pages, and page 0 rendered
// to fit a box.
#include <optional>
#include <string>
#include <vector>

#include "describe/vision/bitmap.h"

namespace Engine {

struct PdfContent {
    std::optional<std::string> title;   // the document's Title entry when it is a non-empty string
    std::string text;                   // each of the first two pages' text followed by one space
    std::vector<std::string> headings;  // page 0's largest text, see pageHeadings
    std::optional<Bitmap> firstPage;    // page 0 rendered, when asked for and possible
};

// One run of text on a page, in the page's reading order, and the size of its letters.
struct SizedText {
    std::string text;
    double size = 0;
    bool endsLine = false;  // the next run begins a new line
};

// The title of a page from its text runs, and its subtitle, best first: headings are
// consecutive lines (at most three) of one size holding at least two words, in letters clearly
// larger than the body text's (the size most characters are in; on a title page, where the
// title holds most of them, the size most of the rest is in). The title is the largest (the
// first in reading order among equals); the subtitle, when there is one, the heading right
// after it in smaller letters. A single large word is a logo or a running title, and a page all
// in one size has no heading; but a line of one word in larger letters right above the title
// names what it is about ("gnuplot 5.4" over "An Interactive Plotting Program"), and the two
// joined by " - " come before the title alone.
std::vector<std::string> pageHeadings(const std::vector<SizedText>& runs);
// The first of pageHeadings, if any.
std::optional<std::string> pageHeading(const std::vector<SizedText>& runs);

// Opens the PDF and reads it; nothing when it does not open (not a PDF, damaged beyond repair,
// or locked by a password). `render` decides, from the text read, whether page 0 is rendered
// to fit within 1200 x 1600 pixels.
std::optional<PdfContent> readPdf(const std::string& path, bool (*render)(const std::string& text));

}  // namespace Engine
