#pragma once
// Image classification in the classifier vocabulary the description makers read ("people",
// "crowd", "screenshot", "document", "printed_page", "text", and everyday objects: animals by
// their names, "vehicle", "food", "plant", "consumer_electronics", "sign"), from honest
// signals: faces, the object detector's findings, what the file says of its origin, how flat
// and how colourful the pixels are, and how much text was recognised. Objects the vocabulary
// has no word for give no label. Every threshold lives in kLabelThresholds.
#include <string>
#include <string_view>
#include <vector>

#include "describe/analyze.h"
#include "describe/bitmap.h"
#include "describe/objects.h"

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
    // People: a confirmed face, or a person detected at this score (people seen from behind
    // or far away score 0.45-0.8, nothing else above 0.3 in the sample photos); a crowd from
    // this many faces, or this many persons at that score.
    double personScore = 0.4;
    int crowdFaces = 5;
    // Other objects: the detector's findings from this score are kept as candidates; the
    // labels' own cut (first six, above 0.25) decides.
    float objectMinScore = 0.2f;
    // A weaker finding whose box covers a stronger one's this much (intersection over union)
    // is the same thing taken for something else (scikit-image's cat is also a "dog" at 0.27,
    // its box 0.98 over the cat's); persons are never dropped so.
    float sameObjectOverlap = 0.7f;
};
inline constexpr LabelThresholds kLabelThresholds{};

// What classification looks at, measured once per bitmap.
struct ImageSignals {
    double flatness = 0;             // share of pixels equal to their right and lower neighbours
    int colours = 0;                 // distinct colours
    double lightFraction = 0;        // share of pixels whose luma is at least pageLightLuma
    int lines = 0;                   // recognised lines
    int chars = 0;                   // user-perceived characters in them
    std::vector<float> faces;        // confidence of each confirmed face, highest first
    std::vector<Detection> objects;  // the detector's findings, most confident first
    ImageOrigin origin;
};

// The signals in steps, as analysis takes them: the pixels (and the origin), then the text
// recognised, then faces and objects (searched for only when the picture is no screen).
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

// The label a detected COCO class gives ("people", "dog", "vehicle", ...), or empty when the
// vocabulary has no word for it.
std::string_view objectLabel(int cocoClass);

// True when the signals show people: a confirmed face, or a person detected at personScore.
bool showsPeople(const ImageSignals& s);

// The classifier's answers for these signals, most confident first.
std::vector<Observation> classify(const ImageSignals& s);

}  // namespace Engine
