#pragma once
// Image classification in the classifier vocabulary the description makers read ("people",
// "crowd", "screenshot", "document", "printed_page", "text"), from honest signals: faces, what
// the file says of its origin, how flat and how colourful the pixels are, and how much text
// was recognised. Everyday objects are not recognised: no label is better than a guess.
// Every threshold lives in kLabelThresholds.
#include <string>
#include <vector>

#include "describe/analyze.h"
#include "describe/bitmap.h"

namespace Engine {

struct LabelThresholds {
    // Screens: most pixels equal their right and lower neighbours (0.94-0.97 measured on
    // screenshots, 0-0.22 on photos), few distinct colours, and several recognised lines.
    // Flat graphics without text are flat too, so flatness never decides alone.
    double screenFlatness = 0.60;
    int screenMaxColours = 50000;
    int screenMinLines = 3;
    int screenMinCharsInTwoLines = 60;  // or two lines, long ones (a dialog's message)
    // Text: recognised characters and lines.
    int textMinChars = 40;
    int textMinLines = 2;
    // Documents: dense text on a light page.
    int documentMinChars = 150;
    int documentMinLines = 5;
    double pageLightLuma = 180;       // a light pixel's luma, 0-255
    double pageLightFraction = 0.45;  // share of light pixels on a page (unevenly lit paper too)
    // People: faces found; a crowd from this many.
    int crowdFaces = 5;
};
inline constexpr LabelThresholds kLabelThresholds{};

// What classification looks at, measured once per bitmap.
struct ImageSignals {
    double flatness = 0;       // share of pixels equal to their right and lower neighbours
    int colours = 0;           // distinct colours
    double lightFraction = 0;  // share of pixels whose luma is at least pageLightLuma
    int lines = 0;             // recognised lines
    int chars = 0;             // user-perceived characters in them
    std::vector<float> faces;  // confidence of each confirmed face, highest first
    ImageOrigin origin;
};

// The signals in steps, as analysis takes them: the pixels (and the origin), then the text
// recognised, then faces (searched for only when the picture is no screen).
ImageSignals pixelSignals(const Bitmap& image);
void addLines(ImageSignals& s, const std::vector<std::string>& lines);
void findPeople(ImageSignals& s, const Bitmap& image);
// All three at once.
ImageSignals measure(const Bitmap& image, const std::vector<std::string>& lines);

// Flat, few-coloured pixels, as on a screen or a clean digital page.
bool screenPixels(const ImageSignals& s);

// A screen capture: the file names a capture tool, or flat, few-coloured pixels carry several
// lines of text. A camera's Exif, or a page rendered from a document, rules a screen out
// whatever the pixels look like.
bool isScreen(const ImageSignals& s);

// True when the origin text names a screen-capture tool.
bool isScreenshotSoftware(const std::string& software);

// The classifier's answers for these signals, most confident first.
std::vector<Observation> classify(const ImageSignals& s);

}  // namespace Engine
