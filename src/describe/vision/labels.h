#pragma once
// Image classification in the classifier vocabulary the description makers read ("people",
// "crowd", "screenshot", "document", "printed_page", "text", and everyday objects: animals by
// their names, "boat", "cup", "vehicle", "food", "plant", "consumer_electronics", "sign"), from honest
// signals: faces, the object detector's findings, what the file says of its origin, how flat
// and how colourful the pixels are, and how much text was recognised. Objects the vocabulary
// has no word for give no label. Every threshold lives in kLabelThresholds.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "describe/analyze.h"
#include "describe/vision/bitmap.h"
#include "describe/vision/objects.h"
#include "describe/vision/photo_labels.h"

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
    // When the upright search finds nobody in a photo, it looks again in the photo turned by
    // each quarter turn (a photo stored sideways or upside down, with no orientation tag or a
    // wrong one): for faces, which costs little, and, when the upright detector saw a hint of
    // a person (from personHint), for persons in the photo turned on either side, on a
    // smaller detector input of this side (0.4 of the upright pass's cost each). A person
    // there from turnedPersonScore is people.
    double personHint = 0.15;
    int turnedInput = 320;
    double turnedPersonScore = 0.4;
    // Signs of people nobody could confirm make the photo private all the same: a photo
    // without people wrongly called private keeps a plain name, a photo of people sent out or
    // named by its content cannot be taken back. Unsure means: a person from this score,
    // upright or turned; or a face the network is this sure of though no cascade confirms
    // it, with a hint of a person in the same photo.
    double unsurePersonScore = 0.3;
    float unsureFaceScore = 0.9f;
    double unsureConfidence = 0.3;  // the "people" label's confidence then, above the 0.25 cut
    // A person found upright from unsurePersonScore (and under personScore) is looked at
    // again on the part of the photo around it (a square closerLookSide times the box's longer
    // side), enlarged into a detector input of closerLookInput and turned by each quarter
    // turn: a person there from closerLookScore keeps the photo private; none, and the search
    // goes on as if nobody had been found upright (the turned search included). Measured on
    // bench/vision_set.tsv: the real people found only so (turned, tiny or from behind) read
    // 0.29-0.81 on the closer look, the things taken for a person (a motorcycle's garage, a
    // turkey, a dog turned over) 0.19-0.24.
    double closerLookSide = 2.5;
    int closerLookInput = 320;
    double closerLookScore = 0.25;
    // Other objects: the detector's findings from this score are kept as candidates.
    float objectMinScore = 0.2f;
    // A weaker finding whose box covers a stronger one's this much (intersection over union)
    // is the same thing taken for something else (scikit-image's cat is also a "dog" at 0.27,
    // its box 0.98 over the cat's); persons are never dropped so.
    float sameObjectOverlap = 0.7f;
    // A label a description shows is given from its own score (kLabelScores); the generic ones
    // from this one. Animals the detector does not know come out as the nearest animal it
    // knows, at 0.2-0.7 (a capybara as "bear", a cow as "horse", a ferret as "cat"), so animals
    // need a firm score.
    float labelScore = 0.2f;
    // Two animal classes on one subject (boxes overlapping this much), the weaker scoring at
    // least this share of the stronger: the detector hesitates between look-alikes, which is
    // what it does on an animal it does not know, so neither is given.
    float lookAlikeOverlap = 0.5f;
    float lookAlikeShare = 0.6f;
    // Text read on a photo: a reading of which at least half the lines are scraps (fewer
    // characters than scrapChars) and which holds fewer than textMinChars characters in all
    // is the photo's texture taken for letters, with at most a torn piece of real print
    // ("- 47 blogs about all" beside "9\3" and "7" on a newspaper's puzzle page). On the
    // photos of bench/vision_set.tsv every reading is such.
    int scrapChars = 4;
};
inline constexpr LabelThresholds kLabelThresholds{};

// The score from which a finding gives a label that descriptions show, calibrated on the
// labelled real photos of bench/vision_set.tsv so that each label given is right at least 9
// times in 10 there (bench/README.md has the table). A score above 1 is never reached:
// "horse" is as often a cow, a doe, a camel or a wildebeest (0.33-0.75) as a horse or a donkey
// (0.59-0.74); a raccoon upside down is a "cat" at 0.48, the cat at 0.50-0.53.
struct LabelScore {
    std::string_view label;
    float score;
};
inline constexpr float kNever = 1.01f;
inline constexpr LabelScore kLabelScores[] = {
    {"bird", 0.45f}, {"cat", 0.5f},      {"dog", 0.5f},  {"horse", kNever}, {"sheep", 0.5f},
    {"cow", 0.5f},   {"elephant", 0.5f}, {"bear", 0.7f}, {"zebra", 0.5f},   {"giraffe", 0.5f},
    {"food", 0.4f},  {"boat", 0.4f},     {"cup", 0.4f},
};

// The score from which a finding gives `label`.
float labelScore(std::string_view label);

// What classification looks at, measured once per bitmap.
struct ImageSignals {
    double flatness = 0;              // share of pixels equal to their right and lower neighbours
    int colours = 0;                  // distinct colours
    double lightFraction = 0;         // share of pixels whose luma is at least pageLightLuma
    int lines = 0;                    // recognised lines
    int chars = 0;                    // user-perceived characters in them
    std::vector<float> faces;         // confidence of each confirmed face, highest first
    std::vector<Detection> objects;   // the detector's findings, most confident first
    std::vector<float> turnedPeople;  // faces and persons found in the photo turned
    bool peopleUnsure = false;        // signs of people that nothing confirmed
    ImageOrigin origin;
    // What the photo classifier saw (photo_labels.h); absent when it did not look (a screen,
    // a document's page, or no classifier installed).
    std::optional<PhotoFindings> photo;
};

// True when `lines`, read on a picture that is no screen and no document page, are texture
// rather than text: mostly scraps, and little in all. Such lines name nothing.
bool textureRead(const std::vector<std::string>& lines);

// The signals in steps, as analysis takes them: the pixels (and the origin), then the text
// recognised, then faces and objects (searched for only when the picture is no screen; in the
// picture turned by quarter turns too when nobody is found upright in a photo).
ImageSignals pixelSignals(const Bitmap& image);
void addLines(ImageSignals& s, const std::vector<std::string>& lines);
void findPeople(ImageSignals& s, const Bitmap& image);
// The photo classifier's findings, for a picture that is neither a screen nor a document's
// page, when the classifier is installed (photo_model.h).
void addPhotoFindings(ImageSignals& s, const Bitmap& image);
// All three at once (the photo classifier too).
ImageSignals measure(const Bitmap& image, const std::vector<std::string>& lines);

// The bitmap turned clockwise by this many quarter turns.
Bitmap turned(const Bitmap& image, int quarterTurns);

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

// True when the signals show people: a confirmed face, or a person detected at personScore,
// upright or in the photo turned. Unsure signs are not counted here.
bool showsPeople(const ImageSignals& s);

// The classifier's answers for these signals, most confident first. With the photo
// classifier's findings, its labels name what the photo shows and the detector's findings
// only add people; without them, the detector's findings name what it knows.
std::vector<Observation> classify(const ImageSignals& s);

}  // namespace Engine
