#include "describe/vision/prominence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Engine {
namespace {

// A window's menu bar, tool bars, tab strip and address bar sit in this top part of a
// screenshot; its status bar (or the desktop's task bar) in this bottom part. Text there is
// furniture when it sits on a bar: a background other than the content's (a page whose text
// simply begins at the top keeps it).
constexpr double kTopStrip = 0.12;
constexpr double kBottomStrip = 0.95;
// Two backgrounds differ when a colour channel differs by more than this.
constexpr int kColourStep = 6;
// A side bar's items end within this left part of a landscape screen.
constexpr double kSideColumn = 0.25;
// Letters this much larger than the body text's make a heading; sizes are ranked in steps of
// this ratio, so that two headings of one style keep their reading order.
constexpr double kHeadingRatio = 1.25;
constexpr double kSizeStep = 1.2;

// The letter size of the body text: the size most of the text is in (each line weighs by its
// width, so a menu of many short items does not outweigh a few long lines of content).
float bodySize(const std::vector<PlacedLine>& lines) {
    std::vector<std::pair<float, long>> sizes;
    long total = 0;
    for (const auto& l : lines) {
        if (l.size <= 0) continue;
        const long weight = std::max(1, l.right - l.left);
        sizes.push_back({l.size, weight});
        total += weight;
    }
    if (sizes.empty()) return 0;
    std::sort(sizes.begin(), sizes.end());
    long seen = 0;
    for (const auto& [size, weight] : sizes) {
        seen += weight;
        if (2 * seen >= total) return size;
    }
    return sizes.back().first;
}

bool large(const PlacedLine& line, float body) { return body > 0 && line.size >= body * kHeadingRatio; }

struct Layout {
    int width = 0, height = 0;
    float body = 0;
    std::uint32_t background = 0xFFFFFF;  // the content's
    bool hasContent = false;
};

bool inTop(const PlacedLine& l, const Layout& p) { return l.bottom <= kTopStrip * p.height; }
bool inBottom(const PlacedLine& l, const Layout& p) { return l.top >= kBottomStrip * p.height; }

bool differ(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kColourStep) return true;
    return false;
}

Layout measureLayout(const std::vector<PlacedLine>& lines, int width, int height) {
    Layout p{width, height, bodySize(lines)};
    if (width <= 0 || height <= 0) return p;
    // The content's background: the one behind the most text between the strips.
    std::vector<std::pair<std::uint32_t, long>> backgrounds;
    for (const auto& l : lines) {
        if (inTop(l, p) || inBottom(l, p)) continue;
        const long weight = std::max(1, l.right - l.left);
        auto same = std::find_if(backgrounds.begin(), backgrounds.end(),
                                 [&](const auto& b) { return !differ(b.first, l.background); });
        if (same == backgrounds.end())
            backgrounds.push_back({l.background, weight});
        else
            same->second += weight;
    }
    if (backgrounds.empty()) return p;
    p.background = std::max_element(backgrounds.begin(), backgrounds.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                   })->first;
    p.hasContent = true;
    return p;
}

// A running head: text in the top strip with other text on its own row to its left and to its
// right ("BASH(1)  General Commands Manual  BASH(1)", a document's page header, a bar of
// links). It names the series or the program, not what the picture shows.
bool runningHead(const PlacedLine& line, const std::vector<PlacedLine>& lines, const Layout& p) {
    if (!inTop(line, p) || large(line, p.body)) return false;
    bool left = false, right = false;
    for (const auto& other : lines) {
        if (other.bottom <= line.top || other.top >= line.bottom) continue;  // another row
        left = left || other.right <= line.left;
        right = right || other.left >= line.right;
    }
    return left && right;
}

bool furnitureIn(const PlacedLine& line, const std::vector<PlacedLine>& lines, const Layout& p) {
    if (p.width <= 0 || p.height <= 0) return false;
    const bool strip = inTop(line, p) || inBottom(line, p);
    if (strip && !large(line, p.body) && p.hasContent && differ(line.background, p.background)) return true;
    if (runningHead(line, lines, p)) return true;
    // A side column: short items at the left of a landscape screen, with lines of content
    // beginning to their right (whatever their size: a side bar's title is no page heading).
    // On the content's own background, a line reaching across from the column into the content
    // puts the item in the content's flow (an indented line of a manual page, with pieces of
    // the paragraph under it read on their own further right); a side bar on a panel of its
    // own stays one though a reading runs a row of it into the content.
    if (p.width < p.height || line.right > kSideColumn * p.width || (strip && large(line, p.body))) return false;
    int toTheRight = 0;
    int contentLeft = p.width;
    for (const auto& other : lines)
        if (other.left >= line.right && !inTop(other, p) && !inBottom(other, p)) {
            ++toTheRight;
            contentLeft = std::min(contentLeft, other.left);
        }
    if (toTheRight < 2) return false;
    if (p.hasContent && differ(line.background, p.background)) return true;
    for (const auto& other : lines)
        if (&other != &line && !inTop(other, p) && !inBottom(other, p) && other.left < line.right &&
            other.right > contentLeft)
            return false;
    return true;
}

}  // namespace

bool furniture(const PlacedLine& line, const std::vector<PlacedLine>& lines, int width, int height) {
    return furnitureIn(line, lines, measureLayout(lines, width, height));
}

std::vector<std::size_t> prominenceOrder(const std::vector<PlacedLine>& lines, int width, int height,
                                         std::size_t* headings, std::size_t* furniture) {
    const Layout layout = measureLayout(lines, width, height);
    struct Rank {
        int group;  // 0 heading, 1 content, 2 furniture
        int size;   // size step, larger first among headings
    };
    std::vector<Rank> ranks;
    ranks.reserve(lines.size());
    for (const auto& l : lines) {
        if (furnitureIn(l, lines, layout))
            ranks.push_back({2, 0});
        else if (large(l, layout.body))
            ranks.push_back({0, int(std::floor(std::log(l.size / layout.body) / std::log(kSizeStep)))});
        else
            ranks.push_back({1, 0});
    }
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (ranks[a].group != ranks[b].group) return ranks[a].group < ranks[b].group;
        return ranks[a].size > ranks[b].size;
    });
    if (headings)
        *headings = std::size_t(std::count_if(ranks.begin(), ranks.end(), [](const Rank& r) { return r.group == 0; }));
    if (furniture)
        *furniture = std::size_t(std::count_if(ranks.begin(), ranks.end(), [](const Rank& r) { return r.group == 2; }));
    return order;
}

}  // namespace Engine
