#include "describe/labels.h"

#include <algorithm>
#include <array>

#include "describe/faces.h"
#include "engine/text.h"

namespace Engine {
namespace {

constexpr const LabelThresholds& T = kLabelThresholds;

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

void addLines(ImageSignals& s, const std::vector<std::string>& lines) {
    s.lines = int(lines.size());
    s.chars = 0;
    for (const auto& l : lines) s.chars += int(charCount(l));
}

void findPeople(ImageSignals& s, const Bitmap& image) {
    // Faces on a screen change nothing downstream (a screenshot is never a private photo, and
    // people are too vague to describe anything), so screens are not searched for them.
    s.faces.clear();
    if (!isScreen(s))
        for (const Face& f : findFaces(image)) s.faces.push_back(f.score);
}

ImageSignals measure(const Bitmap& image, const std::vector<std::string>& lines) {
    ImageSignals s = pixelSignals(image);
    addLines(s, lines);
    findPeople(s, image);
    return s;
}

std::vector<Observation> classify(const ImageSignals& s) {
    std::vector<Observation> out;

    if (!s.faces.empty()) {
        out.push_back({"people", s.faces.front()});
        if (int(s.faces.size()) >= T.crowdFaces) out.push_back({"crowd", s.faces[std::size_t(T.crowdFaces) - 1]});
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
