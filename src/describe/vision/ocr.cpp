#include "describe/vision/ocr.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/text.h"
#include "describe/local.h"
#include "describe/vision/title_bar.h"

namespace Engine {
namespace {

// Lines the recogniser is less sure of than this are noise (texture and photo edges read as
// letters). Measured: at 50 the screenshot corpus reads as well as with no limit on exact
// lines, while the junk read on seven sample photos falls from 416 characters to 46.
constexpr float kMinLineConfidence = 50.0f;
// A sparse reading made mostly of lines shorter than this, or less sure than this on average,
// is weak.
constexpr std::size_t kScrapChars = 4;
constexpr double kWeakConfidence = 80.0;
// Words of one line further apart than this many line heights are separate items.
constexpr double kItemGap = 2.5;
// The recognised text a description is made from is cut to this many characters.
constexpr std::size_t kOfferedChars = 400;

// Tesseract parallelises with OpenMP; on two cores its threads only contend. The runtime has
// already read OMP_THREAD_LIMIT when the library loaded, so the limit is set through the API:
// with no active parallel levels every parallel region runs on the calling thread alone.
void runOpenMpSingleThreaded() {
    static const bool done = [] {
        omp_set_dynamic(0);
        omp_set_max_active_levels(0);
        return true;
    }();
    (void)done;
}

// The height of a line's capitals, from the height of its box and the letters it holds: a
// descender (g, j, p, q, y) adds about a quarter below the line, and a line of small letters
// only (no capital, digit, tall or dotted letter) stands about two thirds as high. Tesseract's own
// row measures vary too much from one short line to the next to compare lines by.
float letterSize(std::string_view text, int boxHeight) {
    const auto any = [&](std::string_view set) { return text.find_first_of(set) != std::string_view::npos; };
    float size = float(std::max(boxHeight, 0));
    if (any("gjpqy,;()[]{}|")) size /= 1.25f;
    if (!any("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789bdfhijklt'\"()[]{}|/!?")) size /= 0.7f;
    return size;
}

// The colour around a box: the middle value of each channel over a ring of pixels just
// outside it, packed as 0xRRGGBB.
std::uint32_t surroundingColour(const Bitmap& image, int left, int top, int right, int bottom) {
    constexpr int kRing = 3;
    std::vector<std::uint8_t> channels[3];
    auto take = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        const std::uint8_t* p = image.pixel(x, y);
        for (int c = 0; c < 3; ++c) channels[c].push_back(p[c]);
    };
    for (int x = left - kRing; x <= right + kRing; ++x) take(x, top - kRing), take(x, bottom + kRing);
    for (int y = top - kRing; y <= bottom + kRing; ++y) take(left - kRing, y), take(right + kRing, y);
    std::uint32_t colour = 0;
    for (auto& values : channels) {
        if (values.empty()) return 0xFFFFFF;
        auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        colour = (colour << 8) | *middle;
    }
    return colour;
}

bool hasWordCharacter(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](unsigned char c) { return std::isalnum(c) || c >= 0x80; });
}

// One piece of a recognised line: its words and the box around them.
struct Piece {
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0;
};

void keep(Piece piece, float confidence, const Bitmap& image, std::vector<RecognizedLine>& out) {
    const std::string_view line = trimBlanks(piece.text, Blanks::Ascii);
    if (!hasWordCharacter(line)) return;
    RecognizedLine read{std::string(line), confidence, {piece.left, piece.top, piece.right, piece.bottom}};
    read.place.size = letterSize(read.text, piece.bottom - piece.top);
    read.place.background = surroundingColour(image, piece.left, piece.top, piece.right, piece.bottom);
    out.push_back(std::move(read));
}

// Walks the recognised lines word by word. With `split`, a line is cut where the gap between
// two words is wider than kItemGap times the line's height: the block layout reads a row of
// separate items as one line (a manual page's running head "LS(1)  User Commands  LS(1)", the
// cells of a table row), and each item is a line of its own, as the sparse layout gives it.
void readLines(tesseract::ResultIterator& it, const Bitmap& image, bool split, std::vector<RecognizedLine>& out) {
    Piece piece, line;
    float confidence = 0;
    bool skipping = true, wasSplit = false;
    const auto flush = [&] {
        if (skipping) return;
        keep(wasSplit ? std::move(piece) : std::move(line), confidence, image, out);
    };
    do {
        if (it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            flush();
            piece = line = {};
            wasSplit = false;
            confidence = it.Confidence(tesseract::RIL_TEXTLINE);
            std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_TEXTLINE));
            skipping = confidence < kMinLineConfidence || !text;
            if (skipping) continue;
            line.text = text.get();
            it.BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom);
        }
        if (skipping || !split) continue;
        std::unique_ptr<char[]> word(it.GetUTF8Text(tesseract::RIL_WORD));
        if (!word) continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        it.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        if (!piece.text.empty() && left - piece.right > kItemGap * (line.bottom - line.top)) {
            keep(std::move(piece), confidence, image, out);
            piece = {};
            wasSplit = true;
        }
        if (piece.text.empty()) {
            piece = {word.get(), left, top, right, bottom};
        } else {
            piece.text += ' ';
            piece.text += word.get();
            piece.left = std::min(piece.left, left), piece.top = std::min(piece.top, top);
            piece.right = std::max(piece.right, right), piece.bottom = std::max(piece.bottom, bottom);
        }
    } while (it.Next(tesseract::RIL_WORD));
    flush();
}

class Recognizer {
public:
    Recognizer() {
        runOpenMpSingleThreaded();
        omp_set_num_threads(1);  // this thread's own setting
        // Dictionaries off: the nearest thing to "no language correction". These variables
        // only take effect when given at initialisation.
        const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg", "debug_file"};
        const std::vector<std::string> values = {"0", "0", "/dev/null"};
        // Initialisation also sets Tesseract's process-wide parameters (debug_file is one):
        // recognisers of other threads start one at a time.
        static std::mutex starting;
        const std::lock_guard lock(starting);
        ready_ = api_.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) == 0;
    }
    ~Recognizer() { api_.End(); }
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    std::vector<RecognizedLine> lines(const Bitmap& image, Layout layout) {
        std::vector<RecognizedLine> out;
        if (!ready_ || image.empty()) return out;
        api_.SetPageSegMode(static_cast<tesseract::PageSegMode>(layout));
        api_.SetImage(image.rgb.data(), image.width, image.height, 3, image.width * 3);
        // Left to estimate a resolution, the recogniser takes thin letters (l, t, f) of large
        // screen text for specks and drops them; a screen's usual resolution keeps them.
        api_.SetSourceResolution(96);
        if (api_.Recognize(nullptr) == 0) {
            std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
            if (it) readLines(*it, image, layout == Layout::block, out);
        }
        api_.Clear();
        return out;
    }

private:
    tesseract::TessBaseAPI api_;
    bool ready_ = false;
};

}  // namespace

Recognizer& recognizer() {
    thread_local Recognizer r;
    return r;
}

// Characters read, each weighted by the confidence of its line.
double confidentChars(const std::vector<RecognizedLine>& lines) {
    double sum = 0;
    for (const auto& l : lines) sum += double(l.text.size()) * l.confidence / 100.0;
    return sum;
}

// A sparse reading is weak when most lines are scraps or its confidence is low overall.
bool weak(const std::vector<RecognizedLine>& lines) {
    if (lines.empty()) return true;
    std::size_t scraps = 0;
    double confidence = 0;
    for (const auto& l : lines) {
        if (l.text.size() < kScrapChars) ++scraps;
        confidence += l.confidence;
    }
    return scraps * 2 >= lines.size() || confidence / double(lines.size()) < kWeakConfidence;
}

std::vector<RecognizedLine> recognize(const Bitmap& image, Layout layout) { return recognizer().lines(image, layout); }

namespace {

// A picture's lines in order of prominence, and how many of the first are headings.
struct Reading {
    std::vector<std::string> lines;
    std::vector<int> tops;  // where each line begins, in rows from the top of the picture
    std::size_t headings = 0;   // how many of the first lines are headings
    std::size_t furniture = 0;  // how many of the last lines are the window's furniture
};

Reading ordered(const std::vector<RecognizedLine>& lines, const Bitmap& image) {
    std::vector<PlacedLine> placed;
    placed.reserve(lines.size());
    for (const auto& l : lines) placed.push_back(l.place);
    Reading out;
    out.lines.reserve(lines.size());
    for (const std::size_t i : prominenceOrder(placed, image.width, image.height, &out.headings, &out.furniture)) {
        out.lines.push_back(lines[i].text);
        out.tops.push_back(lines[i].place.top);
    }
    return out;
}

constexpr std::size_t kNone = std::size_t(-1);

// The index of the line the description maker would take, if it lies within the recognised
// text it is given (the lines joined by " | " and cut to kOfferedChars characters); else kNone.
std::size_t offeredLine(const std::vector<std::string>& lines) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        used += charCount(lines[i]);
        if (used > kOfferedChars) return kNone;
        if (usableLine(lines[i])) return i;
        used += 3;
    }
    return kNone;
}

bool offersLine(const std::vector<std::string>& lines) { return offeredLine(lines) != kNone; }

}  // namespace

namespace {

// The rows of `image` above `rows`, the same pixels at the same places.
Bitmap topRows(const Bitmap& image, int rows) {
    Bitmap top;
    top.width = image.width;
    top.height = rows;
    top.origin = image.origin;
    top.rgb.assign(image.rgb.begin(), image.rgb.begin() + std::ptrdiff_t(std::size_t(rows) * image.width * 3));
    return top;
}

// Fewer rows than this above a line hold no line of their own to read.
constexpr int kMinRowsAbove = 24;

Reading readScreen(const Bitmap& image, bool flat) {
    std::vector<RecognizedLine> sparse = recognize(image, Layout::sparse);
    Reading read = ordered(sparse, image);
    if (!flat) return read;
    const bool isWeak = weak(sparse);
    const std::size_t offered = offeredLine(read.lines);
    const bool offers = offered != kNone;
    if (!isWeak && offers) {
        // The sparse layout also passes over whole lines of fixed-pitch text, above all those
        // set apart by wide gaps: a manual page's "ls - list directory contents" under NAME, a
        // text file's title above its first paragraph. What lies above the line it offers,
        // unless that line is a heading, is read again in blocks; when a line a description
        // could be made of is found there, higher on the screen and so read first, that part's
        // reading comes first, then the sparse reading's lines from the one it offered on.
        const int cut = read.tops[offered];
        if (offered < read.headings || cut < kMinRowsAbove) return read;
        std::vector<RecognizedLine> above = recognize(topRows(image, cut), Layout::block);
        Reading top = ordered(above, image);
        if (offeredLine(top.lines) >= top.lines.size() - top.furniture) return read;
        for (std::size_t i = 0; i < read.lines.size(); ++i)
            if (read.tops[i] >= cut) {
                top.lines.push_back(std::move(read.lines[i]));
                top.tops.push_back(read.tops[i]);
            }
        return top;
    }
    // A terminal's or a text editor's lines of fixed-pitch text often come back from the sparse
    // layout cut into scraps ("nu Coding Standar", "rietary Progr") or not at all, where the
    // block layout reads them whole: a screen whose sparse reading is weak, or offers no line a
    // description could be made of, is read again in blocks. A reading that offers such a line
    // wins; between two that both do or both do not, a weak sparse reading gives way to a block
    // reading with more confidently read characters.
    std::vector<RecognizedLine> block = recognize(image, Layout::block);
    Reading blockRead = ordered(block, image);
    const bool blockOffers = offersLine(blockRead.lines);
    if (blockOffers != offers) return blockOffers ? blockRead : read;
    return isWeak && confidentChars(block) > confidentChars(sparse) ? blockRead : read;
}

// Whether the clue would find a line in the recognised text made of `lines`: it takes the
// pieces between the vertical bars, and a row of tabs read as one line ("Widget | Color |
// Font") offers none.
bool offersPiece(const std::vector<std::string>& lines) {
    std::vector<std::string> pieces;
    for (const auto& line : lines)
        for (auto& piece : all(line, "[^|]+")) pieces.push_back(std::move(piece));
    return offersLine(pieces);
}

}  // namespace

std::vector<std::string> recognizeLines(const Bitmap& image, bool flat) {
    Reading read = readScreen(image, flat);
    // A window's title names what it shows better than a line of its body ("Customize Look and
    // Feel" over a dialog's "Preview of the selected widget style"): it comes first unless a
    // heading of the content offers a line.
    const std::vector<std::string> headings(read.lines.begin(), read.lines.begin() + std::ptrdiff_t(read.headings));
    if (flat && !image.origin.documentPage && !offersPiece(headings))
        if (auto title = titleBarLine(image)) read.lines.insert(read.lines.begin(), std::move(*title));
    return std::move(read.lines);
}

}  // namespace Engine
