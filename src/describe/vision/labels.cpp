#include "describe/vision/labels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>
#include <unordered_map>

#include "base/text.h"
#include "describe/vision/faces.h"
#include "describe/vision/photo_model.h"

namespace Engine {
namespace {

constexpr const LabelThresholds& T = kLabelThresholds;
// The photo classifier's labels given at most: descriptions use two.
constexpr std::size_t kPhotoLabelsGiven = 3;

// Screen-capture tools, as they write themselves into the files they make.
bool namesCaptureTool(const std::string& lowered) {
    static const std::array<const char*, 12> tools = {"screenshot", "screenshooter", "screencapture", "spectacle",
                                                      "flameshot",  "ksnip",         "shutter",       "scrot",
                                                      "greenshot",  "sharex",        "snipping tool", "maim"};
    for (const char* t : tools)
        if (lowered.find(t) != std::string::npos) return true;
    return lowered == "grim";
}

}  // namespace

// A bitmap of the pixels of `m` (8-bit RGB), with the origin of the picture it came from.
Bitmap bitmapOf(const cv::Mat& m, const Bitmap& from) {
    Bitmap b;
    b.width = m.cols;
    b.height = m.rows;
    b.origin = from.origin;
    b.rgb.assign(m.data, m.data + m.total() * m.elemSize());
    return b;
}

Bitmap turned(const Bitmap& image, int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0 || image.empty()) return image;
    const cv::Mat in(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
    cv::Mat out;
    cv::rotate(in, out, q == 1 ? cv::ROTATE_90_CLOCKWISE : q == 2 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE);
    return bitmapOf(out, image);
}

bool screenPixels(const ImageSignals& s) { return s.flatness >= T.screenFlatness && s.colours <= T.screenMaxColours; }

bool isScreen(const ImageSignals& s) {
    if (s.origin.cameraExif || s.origin.documentPage) return false;
    const bool severalLines = s.lines >= T.screenMinLines || (s.lines == 2 && s.chars >= T.screenMinCharsInTwoLines);
    return isScreenshotSoftware(s.origin.software) || (screenPixels(s) && severalLines);
}

bool isScreenshotSoftware(const std::string& software) {
    return !software.empty() && namesCaptureTool(lower(software));
}

ImageSignals pixelSignals(const Bitmap& image) {
    ImageSignals s;
    s.origin = image.origin;
    if (image.empty()) return s;

    const int w = image.width, h = image.height;
    std::vector<std::uint64_t> seen((1u << 24) / 64, 0);
    std::size_t flat = 0, light = 0, colours = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            const std::uint32_t c = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            std::uint64_t& word = seen[c >> 6];
            const std::uint64_t bit = std::uint64_t(1) << (c & 63);
            if (!(word & bit)) {
                word |= bit;
                ++colours;
            }
            if (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] >= T.pageLightLuma) ++light;
            if (x + 1 < w && y + 1 < h) {
                const std::uint8_t* r = image.pixel(x + 1, y);
                const std::uint8_t* d = image.pixel(x, y + 1);
                if (r[0] == p[0] && r[1] == p[1] && r[2] == p[2] && d[0] == p[0] && d[1] == p[1] && d[2] == p[2])
                    ++flat;
            }
        }
    }
    const double inner = w > 1 && h > 1 ? double(w - 1) * double(h - 1) : 1.0;
    s.flatness = double(flat) / inner;
    s.lightFraction = double(light) / (double(w) * double(h));
    s.colours = int(colours);
    return s;
}

bool textureRead(const std::vector<std::string>& lines) {
    std::size_t scraps = 0, chars = 0;
    for (const auto& l : lines) {
        const std::size_t n = charCount(l);
        scraps += n < std::size_t(T.scrapChars);
        chars += n;
    }
    return scraps * 2 >= lines.size() && chars < std::size_t(T.textMinChars);
}

void addLines(ImageSignals& s, const std::vector<std::string>& lines) {
    s.lines = int(lines.size());
    s.chars = 0;
    for (const auto& l : lines) s.chars += int(charCount(l));
}

namespace {

bool isAnimal(std::string_view label) {
    for (std::string_view a : {"bird", "cat", "dog", "horse", "sheep", "cow", "elephant", "bear", "zebra", "giraffe"})
        if (label == a) return true;
    return false;
}

double bestPerson(const std::vector<Detection>& found) {
    double best = 0;
    for (const Detection& d : found)
        if (d.cocoClass == 0) best = std::max(best, double(d.score));
    return best;
}

// The search of the photo turned by one, two and three quarter turns, for a photo in which
// nobody was found upright: people lying down, or a photo stored sideways or upside down.
// Faces first, in all three (the face search is cheap); then, when the upright detector saw
// a hint of a person, persons in the photo turned either way on its side.
void searchTurned(ImageSignals& s, const Bitmap& image, double uprightPerson) {
    bool faceHint = false;
    for (int q = 1; q <= 3; ++q) {
        const FaceSearch faces = searchFaces(turned(image, q));
        for (const Face& f : faces.confirmed) s.turnedPeople.push_back(f.score);
        faceHint = faceHint || (!faces.unconfirmed.empty() && faces.unconfirmed.front().score >= T.unsureFaceScore);
    }
    if (!s.turnedPeople.empty()) return;
    if (faceHint && uprightPerson >= T.personHint) {
        s.peopleUnsure = true;
        return;
    }
    if (uprightPerson < T.personHint) return;
    for (const int q : {1, 3}) {
        const double person = bestPerson(detectObjects(turned(image, q), float(T.personHint), T.turnedInput));
        if (person >= T.turnedPersonScore) {
            s.turnedPeople.push_back(float(person));
            return;
        }
        if (person >= T.unsurePersonScore) s.peopleUnsure = true;
    }
}

// The part of `image` around a finding: a square of closerLookSide times the box's longer
// side, centred on the box, within the picture.
Bitmap around(const Bitmap& image, const Detection& d) {
    const double side = std::max(d.width, d.height) * T.closerLookSide;
    const double cx = d.x + d.width / 2.0, cy = d.y + d.height / 2.0;
    cv::Rect area(int(std::lround(cx - side / 2)), int(std::lround(cy - side / 2)), int(std::lround(side)),
                  int(std::lround(side)));
    area &= cv::Rect(0, 0, image.width, image.height);
    if (area.width < 8 || area.height < 8) return {};
    const cv::Mat in(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
    return bitmapOf(in(area).clone(), image);
}

// True when every person the upright search was unsure of is gone on a closer look: the
// detector, run on the part of the photo around each one (so that the person fills more of
// its input) in each quarter turn, finds no person there from closerLookScore. A real person,
// small, turned or seen from behind, still reads as one when enlarged in some turn; a dark
// shape read as a person from afar does not.
bool dismissedOnCloserLook(const Bitmap& image, const ImageSignals& s) {
    for (const Detection& d : s.objects) {
        if (d.cocoClass != 0 || d.score < T.unsurePersonScore) continue;
        const Bitmap part = around(image, d);
        if (part.empty()) return false;
        double closer = 0;
        for (int q = 0; q < 4 && closer < T.closerLookScore; ++q)
            closer =
                std::max(closer, bestPerson(detectObjects(turned(part, q), float(T.personHint), T.closerLookInput)));
        if (closer >= T.closerLookScore) return false;
    }
    return true;
}

}  // namespace

void findPeople(ImageSignals& s, const Bitmap& image) {
    // Faces and objects on a screen change nothing wanted downstream (a screenshot is never a
    // private photo, and a picture inside a screen says nothing of the screenshot), so screens
    // are not searched for them.
    s.faces.clear();
    s.objects.clear();
    s.turnedPeople.clear();
    s.peopleUnsure = false;
    if (isScreen(s)) return;
    const FaceSearch faces = searchFaces(image);
    for (const Face& f : faces.confirmed) s.faces.push_back(f.score);
    s.objects = detectObjects(image, std::min(T.objectMinScore, float(T.personHint)));
    const double person = bestPerson(s.objects);
    std::erase_if(s.objects, [](const Detection& d) { return d.score < T.objectMinScore; });
    if (showsPeople(s)) return;
    const bool faceHint = !faces.unconfirmed.empty() && faces.unconfirmed.front().score >= T.unsureFaceScore;
    if ((faceHint && person >= T.personHint) || (person >= T.unsurePersonScore && !dismissedOnCloserLook(image, s))) {
        s.peopleUnsure = true;
        return;
    }
    // Flat graphics (a drawing, a logo) are no photo to turn.
    if (!screenPixels(s)) searchTurned(s, image, person);
}

float labelScore(std::string_view label) {
    for (const LabelScore& l : kLabelScores)
        if (l.label == label) return l.score;
    return T.labelScore;
}

std::string_view objectLabel(int cocoClass) {
    static const std::unordered_map<std::string_view, std::string_view> words = [] {
        std::unordered_map<std::string_view, std::string_view> m = {
            {"person", "people"}, {"potted_plant", "plant"}, {"stop_sign", "sign"}, {"boat", "boat"}, {"cup", "cup"}};
        for (std::string_view a :
             {"bird", "cat", "dog", "horse", "sheep", "cow", "elephant", "bear", "zebra", "giraffe"})
            m.emplace(a, a);
        for (std::string_view v : {"bicycle", "car", "motorcycle", "airplane", "bus", "train", "truck"})
            m.emplace(v, "vehicle");
        for (std::string_view f :
             {"banana", "apple", "sandwich", "orange", "broccoli", "carrot", "hot_dog", "pizza", "donut", "cake"})
            m.emplace(f, "food");
        for (std::string_view e : {"tv", "laptop", "mouse", "remote", "keyboard", "cell_phone"})
            m.emplace(e, "consumer_electronics");
        return m;
    }();
    const auto it = words.find(cocoName(cocoClass));
    return it == words.end() ? std::string_view{} : it->second;
}

namespace {

// Confirmed faces, and persons the detector is sure enough of, most confident first.
std::vector<double> peopleScores(const ImageSignals& s) {
    std::vector<double> people(s.faces.begin(), s.faces.end());
    people.insert(people.end(), s.turnedPeople.begin(), s.turnedPeople.end());
    for (const Detection& d : s.objects)
        if (d.cocoClass == 0 && d.score >= T.personScore) people.push_back(d.score);
    std::sort(people.begin(), people.end(), std::greater<>());
    return people;
}

float overlap(const Detection& a, const Detection& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (w <= 0 || h <= 0) return 0;
    const float common = w * h;
    return common / (a.width * a.height + b.width * b.height - common);
}

// True when another animal class is found on the same subject at a score close to this one's.
bool lookAlike(const ImageSignals& s, const Detection& d) {
    for (const Detection& o : s.objects) {
        if (&o == &d || o.cocoClass == d.cocoClass || !isAnimal(objectLabel(o.cocoClass))) continue;
        if (o.score >= d.score * T.lookAlikeShare && overlap(o, d) >= T.lookAlikeOverlap) return true;
    }
    return false;
}

int personCount(const ImageSignals& s) {
    return int(std::count_if(s.objects.begin(), s.objects.end(),
                             [](const Detection& d) { return d.cocoClass == 0 && d.score >= T.personScore; }));
}

}  // namespace

bool showsPeople(const ImageSignals& s) { return !peopleScores(s).empty(); }

ImageSignals measure(const Bitmap& image, const std::vector<std::string>& lines) {
    ImageSignals s = pixelSignals(image);
    addLines(s, lines);
    findPeople(s, image);
    addPhotoFindings(s, image);
    return s;
}

void addPhotoFindings(ImageSignals& s, const Bitmap& image) {
    s.photo.reset();
    // A photo of people is private whatever else it shows: its content names nothing.
    if (image.empty() || s.origin.documentPage || isScreen(s) || showsPeople(s) || s.peopleUnsure) return;
    const ClipImageEncoder* encoder = photoEncoder();
    const PhotoVocabulary* vocabulary = PhotoVocabulary::shared();
    if (!encoder || !vocabulary) return;
    const std::vector<float> embedding = encoder->embed(image);
    if (!embedding.empty()) s.photo = photoFindings(*vocabulary, embedding);
}

std::vector<Observation> classify(const ImageSignals& s) {
    std::vector<Observation> out;

    const std::vector<double> people = peopleScores(s);
    if (!people.empty()) {
        out.push_back({"people", people.front()});
        // The faces and the persons are mostly the same people, so they are not added up.
        const std::size_t crowd = std::size_t(T.crowdFaces) - 1;
        if (s.faces.size() > crowd)
            out.push_back({"crowd", s.faces[crowd]});
        else if (personCount(s) > int(crowd)) {
            std::vector<double> persons;
            for (const Detection& d : s.objects)
                if (d.cocoClass == 0) persons.push_back(d.score);
            std::sort(persons.begin(), persons.end(), std::greater<>());
            out.push_back({"crowd", persons[crowd]});
        }
    } else if (s.peopleUnsure) {
        out.push_back({"people", T.unsureConfidence});
    } else if (s.photo && s.photo->people > 0) {
        out.push_back({"people", s.photo->people});
    }
    // Each other object label once, at its best score (the findings come most confident first),
    // unless its finding is a stronger labelled finding taken for something else.
    if (s.photo) {
        // A photo of people is never described from its content: its labels would only take
        // the places of the people label among the six that are looked at.
        if (out.empty()) {
            const std::size_t n = std::min(s.photo->labels.size(), kPhotoLabelsGiven);
            out.insert(out.end(), s.photo->labels.begin(), s.photo->labels.begin() + std::ptrdiff_t(n));
        }
    } else {
        std::vector<const Detection*> kept;
        for (const Detection& d : s.objects) {
            const std::string_view label = objectLabel(d.cocoClass);
            if (label.empty() || label == "people") continue;
            if (std::any_of(kept.begin(), kept.end(),
                            [&](const Detection* k) { return overlap(*k, d) >= T.sameObjectOverlap; }))
                continue;
            kept.push_back(&d);
            if (d.score < labelScore(label) || (isAnimal(label) && lookAlike(s, d))) continue;
            const bool seen =
                std::any_of(out.begin(), out.end(), [&](const Observation& o) { return o.identifier == label; });
            if (!seen) out.push_back({std::string(label), d.score});
        }
    }

    const bool screen = isScreen(s);
    if (screen)
        out.push_back(
            {"screenshot", isScreenshotSoftware(s.origin.software) ? 0.95 : std::min(0.9, 0.5 + s.flatness * 0.4)});

    const bool text = s.chars >= T.textMinChars && s.lines >= T.textMinLines;
    const bool page = s.lightFraction >= T.pageLightFraction;
    const bool dense = s.chars >= T.documentMinChars && s.lines >= T.documentMinLines;
    if (text) out.push_back({"text", std::min(0.85, 0.4 + s.chars / 1000.0)});
    if (dense && page) {
        out.push_back({"document", std::min(0.8, 0.45 + s.chars / 2000.0)});
        // Paper seen through a camera or a scanner, or a document's own page; not a page shown
        // on a screen.
        if (!screen && (s.origin.documentPage || !screenPixels(s)))
            out.push_back({"printed_page", std::min(0.75, 0.4 + s.chars / 2000.0)});
    }

    std::stable_sort(out.begin(), out.end(),
                     [](const Observation& a, const Observation& b) { return a.confidence > b.confidence; });
    return out;
}

}  // namespace Engine
