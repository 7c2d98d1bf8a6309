#include "describe/prominence.h"

#include <algorithm>
#include <cmath>

namespace Engine {
namespace {

// A window's menu bar, tool bars, tab strip and address bar sit in this top part of a
// screenshot; its status bar (or the desktop's task bar) in this bottom part.
constexpr double kTopStrip = 0.12;
constexpr double kBottomStrip = 0.95;
// The strips are furniture only when set apart from the content by a gap this many times the
// usual gap between the content's lines: a page whose text simply begins at the top keeps it.
constexpr double kStripGap = 1.5;
// A side bar's items end within this left part of a landscape screen.
constexpr double kSideColumn = 0.25;
// Letters this much larger than the body text's make a heading; sizes are ranked in steps of
// this ratio, so that two headings of one style keep their reading order.
constexpr double kHeadingRatio = 1.25;
constexpr double kSizeStep = 1.2;

float median(std::vector<float> v) {
    if (v.empty()) return 0;
    auto middle = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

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
    bool topIsFurniture = false, bottomIsFurniture = false;
};

bool inTop(const PlacedLine& l, const Layout& p) { return l.bottom <= kTopStrip * p.height; }
bool inBottom(const PlacedLine& l, const Layout& p) { return l.top >= kBottomStrip * p.height; }

Layout measureLayout(const std::vector<PlacedLine>& lines, int width, int height) {
    Layout p{width, height, bodySize(lines)};
    if (width <= 0 || height <= 0) return p;
    std::vector<const PlacedLine*> content;
    int topEnd = -1, bottomStart = -1;
    for (const auto& l : lines) {
        if (inTop(l, p))
            topEnd = std::max(topEnd, l.bottom);
        else if (inBottom(l, p))
            bottomStart = bottomStart < 0 ? l.top : std::min(bottomStart, l.top);
        else
            content.push_back(&l);
    }
    if (content.empty()) return p;
    std::sort(content.begin(), content.end(), [](auto* a, auto* b) { return a->top < b->top; });
    std::vector<float> gaps;
    for (std::size_t i = 1; i < content.size(); ++i)
        if (content[i]->top > content[i - 1]->bottom) gaps.push_back(float(content[i]->top - content[i - 1]->bottom));
    const float usual = std::max(gaps.empty() ? p.body : median(gaps), 1.0f);
    int contentBottom = 0;
    for (const auto* l : content) contentBottom = std::max(contentBottom, l->bottom);
    p.topIsFurniture = topEnd >= 0 && content.front()->top - topEnd >= kStripGap * usual;
    p.bottomIsFurniture = bottomStart >= 0 && bottomStart - contentBottom >= kStripGap * usual;
    return p;
}

bool furnitureIn(const PlacedLine& line, const std::vector<PlacedLine>& lines, const Layout& p) {
    if (p.width <= 0 || p.height <= 0 || large(line, p.body)) return false;
    if ((p.topIsFurniture && inTop(line, p)) || (p.bottomIsFurniture && inBottom(line, p))) return true;
    // A side column: short items at the left of a landscape screen, with lines of content
    // beginning to their right.
    if (p.width < p.height || line.right > kSideColumn * p.width) return false;
    int toTheRight = 0;
    for (const auto& other : lines)
        if (other.left >= line.right && !inTop(other, p) && !inBottom(other, p)) ++toTheRight;
    return toTheRight >= 2;
}

}  // namespace

bool furniture(const PlacedLine& line, const std::vector<PlacedLine>& lines, int width, int height) {
    return furnitureIn(line, lines, measureLayout(lines, width, height));
}

std::vector<std::size_t> prominenceOrder(const std::vector<PlacedLine>& lines, int width, int height) {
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
    return order;
}

}  // namespace Engine
