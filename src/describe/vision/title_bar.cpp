#include "describe/vision/title_bar.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/text.h"
#include "describe/local.h"
#include "describe/vision/ocr.h"

namespace Engine {
namespace {

// A window's title bar lies in this top part of a screenshot.
constexpr double kTopPart = 0.15;
// Its height in rows (a screenshot's thumbnail is at most 1600 pixels wide).
constexpr int kMinBand = 10, kMaxBand = 60;
// A pixel is of a row's colour when no channel differs from it by more than this; a bar's row
// is mostly of its colour, text and all; from one row of a bar to the next the colour changes
// by at most kGradientStep (a gradient).
constexpr int kNearColour = 24;
constexpr double kBarShare = 0.5;
constexpr int kGradientStep = 16;
// A row without text is almost all of its colour.
constexpr double kPlainShare = 0.98;
// The window's icon and its buttons sit in the bar's ends; its title is centred between them.
constexpr double kBarEnds = 0.08;
constexpr double kCentred = 0.1;
// The bar is enlarged this many times before it is recognised: its letters are 6 to 9 pixels
// high, and the recogniser reads letters from about 20.
constexpr double kEnlarge = 3.0;
constexpr int kMargin = 6;
// The shortest title that may hold a line (ten letters or more) is about this many times as
// wide as its bar is high.
constexpr int kShortestTitle = 3;

using Colour = std::array<int, 3>;

std::string trimmed(std::string_view s) { return replaceAll(s, R"(^\s+|\s+$)", ""); }

bool near(const Colour& a, const std::uint8_t* p, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - int(p[c])) > tolerance) return false;
    return true;
}

struct Row {
    Colour colour{};
    double share = 0;  // of its pixels (every other one looked at) near its colour
};

Row readRow(const Bitmap& image, int y) {
    std::array<std::vector<int>, 3> channels;
    for (int x = 0; x < image.width; x += 2)
        for (int c = 0; c < 3; ++c) channels[c].push_back(image.pixel(x, y)[c]);
    Row row;
    for (int c = 0; c < 3; ++c) {
        auto middle = channels[c].begin() + std::ptrdiff_t(channels[c].size() / 2);
        std::nth_element(channels[c].begin(), middle, channels[c].end());
        row.colour[c] = *middle;
    }
    int same = 0, looked = 0;
    for (int x = 0; x < image.width; x += 2, ++looked) same += near(row.colour, image.pixel(x, y), kNearColour);
    row.share = looked ? double(same) / looked : 0;
    return row;
}

bool sameBar(const Row& a, const Row& b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(a.colour[c] - b.colour[c]) > kGradientStep) return false;
    return true;
}

// The columns of the band's text between the bar's ends: the first and last column with a
// pixel off the bar's colour, or nothing.
std::optional<std::pair<int, int>> textColumns(const Bitmap& image, const Band& band, const std::vector<Row>& rows) {
    const int from = int(kBarEnds * image.width), to = int((1 - kBarEnds) * image.width);
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
        for (int y = band.top; y < band.bottom; ++y)
            if (!near(rows[std::size_t(y)].colour, image.pixel(x, y), kNearColour)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    if (first < 0) return std::nullopt;
    return std::pair{first, last + 1};
}

}  // namespace

std::optional<Band> titleBand(const Bitmap& image) {
    if (image.empty()) return std::nullopt;
    const int limit = std::min(image.height, int(kTopPart * image.height) + kMaxBand);
    std::vector<Row> rows;
    for (int y = 0; y < limit; ++y) rows.push_back(readRow(image, y));
    int y = 0;
    while (y < int(kTopPart * image.height)) {
        if (rows[std::size_t(y)].share < kBarShare) {
            ++y;
            continue;
        }
        Band band{y, y + 1};
        bool text = rows[std::size_t(y)].share < kPlainShare;
        while (band.bottom < limit && rows[std::size_t(band.bottom)].share >= kBarShare &&
               sameBar(rows[std::size_t(band.bottom - 1)], rows[std::size_t(band.bottom)])) {
            text = text || rows[std::size_t(band.bottom)].share < kPlainShare;
            ++band.bottom;
        }
        y = band.bottom;
        const int height = band.bottom - band.top;
        if (height < kMinBand || height > kMaxBand || !text) continue;
        const auto columns = textColumns(image, band, rows);
        if (!columns) continue;
        const double centre = (columns->first + columns->second) / 2.0;
        if (std::abs(centre - image.width / 2.0) > kCentred * image.width) continue;
        return band;
    }
    return std::nullopt;
}

std::string titleWords(std::string_view title) {
    std::string name(title);
    for (const std::string_view dash : {" - ", " – ", " — "})
        if (const auto at = name.find(dash); at != std::string::npos) name.resize(at);
    name = trimmed(name);
    for (const std::string_view mark : {"*", "●", "•"})
        if (name.starts_with(mark)) name = trimmed(std::string_view(name).substr(mark.size()));
    if (name.ends_with("*")) name.pop_back();
    // The recogniser may read a space into a file name's last dot ("spec. pdf").
    name = replaceAll(name, R"((?<=[^\s.])\. (?=[A-Za-z][A-Za-z0-9]{0,4}$))", ".");
    // A path gives its last component ("/usr/include/stdio.h", "~/notes/plan.txt", "doc/a.txt").
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos &&
        (name.starts_with("/") || name.starts_with("~/") || name.find(' ') == std::string::npos))
        name.erase(0, slash + 1);
    // A file name loses its extension (a dot, a letter and up to four letters or digits).
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0 && name[dot - 1] != ' ' &&
                                                 has(name.substr(dot), R"(^\.[A-Za-z][A-Za-z0-9]{0,4}$)"))
        name.resize(dot);
    // One token is a file name whose words are joined by "_" or "-".
    if (name.find(' ') == std::string::npos) {
        std::replace(name.begin(), name.end(), '_', ' ');
        std::replace(name.begin(), name.end(), '-', ' ');
        name = replaceAll(trimmed(name), R"(\s+)", " ");
    }
    return name;
}

std::optional<std::string> titleBarText(const Bitmap& image) {
    const auto band = titleBand(image);
    if (!band) return std::nullopt;
    std::vector<Row> rows;
    for (int y = 0; y < band->bottom; ++y) rows.push_back(readRow(image, y));
    const auto columns = textColumns(image, *band, rows);
    if (!columns) return std::nullopt;
    // A title too short for a line of three words ("man", "doc", "top") is not read.
    if (columns->second - columns->first < kShortestTitle * (band->bottom - band->top)) return std::nullopt;
    const int left = std::max(0, columns->first - kMargin), right = std::min(image.width, columns->second + kMargin);
    // The bar's text, enlarged, on a margin of the bar itself (its gradient carried on, so the
    // margin's edge reads as no letter).
    const cv::Mat whole(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
    cv::Mat bar;
    cv::resize(whole(cv::Range(band->top, band->bottom), cv::Range(left, right)), bar, cv::Size(), kEnlarge, kEnlarge,
               cv::INTER_CUBIC);
    const int pad = int(kMargin * kEnlarge);
    cv::copyMakeBorder(bar, bar, pad, pad, pad, pad, cv::BORDER_REPLICATE);
    Bitmap enlarged;
    enlarged.width = bar.cols;
    enlarged.height = bar.rows;
    enlarged.rgb.assign(bar.data, bar.data + std::size_t(bar.cols) * std::size_t(bar.rows) * 3);
    const std::vector<RecognizedLine> read = recognize(enlarged, Layout::line);
    if (read.empty()) return std::nullopt;
    return read.front().text;
}

std::optional<std::string> titleBarLine(const Bitmap& image) {
    const auto title = titleBarText(image);
    if (!title) return std::nullopt;
    const std::string line = titleWords(*title);
    // The clue splits recognised text at vertical bars: a title holding one is no line.
    if (line.empty() || line.find('|') != std::string::npos || has(line, "untitled", true) || !usableLine(line))
        return std::nullopt;
    return line;
}

}  // namespace Engine
