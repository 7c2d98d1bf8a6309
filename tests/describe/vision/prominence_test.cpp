#include "describe/vision/prominence.h"

#include <gtest/gtest.h>

using namespace Engine;

namespace {

constexpr std::uint32_t kBar = 0xE8E8E8;

PlacedLine at(int left, int top, int right, float size, std::uint32_t background = 0xFFFFFF) {
    return {left, top, right, top + int(size * 1.5f), size, background};
}

}  // namespace

TEST(Prominence, HeadingsThenContentThenWindowFurniture) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<PlacedLine> lines;  // in reading order
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"a window: tool bar, side bar, heading, body, subheading, status bar",
         1600,
         1000,
         {at(10, 10, 300, 12, kBar), at(10, 200, 200, 12), at(400, 150, 1200, 30), at(400, 250, 1400, 12),
          at(400, 300, 1400, 12), at(400, 400, 900, 20), at(10, 970, 300, 12, kBar)},
         {2, 5, 3, 4, 0, 1, 6}},
        {"text at the top on the content's own background is content",
         1600,
         1000,
         {at(10, 10, 300, 12, kBar), at(100, 60, 1400, 12), at(100, 120, 1400, 12), at(100, 160, 1400, 12)},
         {1, 2, 3, 0}},
        {"text of one size keeps its reading order",
         1600,
         1000,
         {at(100, 200, 900, 14), at(100, 240, 900, 14), at(100, 280, 900, 14)},
         {0, 1, 2}},
        {"two headings of one style keep their order",
         1600,
         1000,
         {at(100, 200, 900, 24), at(100, 260, 900, 12), at(100, 400, 900, 24.5f), at(100, 460, 900, 12)},
         {0, 2, 1, 3}},
        {"large text in the top strip is a heading, not a tool bar",
         1200,
         1600,
         {at(100, 40, 1000, 40), at(100, 300, 1000, 14), at(100, 340, 1000, 14)},
         {0, 1, 2}},
        {"a side bar's large title is still the side bar",
         1600,
         1000,
         {at(20, 300, 250, 24), at(20, 360, 250, 12), at(500, 300, 1400, 12), at(500, 340, 1400, 12)},
         {2, 3, 0, 1}},
        {"an indented line in the content's flow, with pieces of a paragraph read further right",
         1366,
         768,
         {at(66, 80, 318, 12), at(66, 200, 705, 12), at(600, 220, 640, 12), at(400, 240, 440, 12),
          at(66, 260, 705, 12)},
         {0, 1, 2, 3, 4}},
        {"a side bar on a panel of its own, a row of it read into the content",
         1440,
         900,
         {at(30, 100, 250, 12, kBar), at(30, 130, 1300, 12, kBar), at(340, 200, 1300, 12), at(340, 240, 1300, 12)},
         {1, 2, 3, 0}},
        {"a portrait screen has no side bar",
         800,
         1600,
         {at(20, 400, 180, 14), at(300, 400, 700, 14), at(300, 440, 700, 14)},
         {0, 1, 2}},
        {"a short line is no side bar without content to its right",
         1600,
         1000,
         {at(20, 400, 300, 14), at(20, 440, 1200, 14), at(20, 480, 1200, 14)},
         {0, 1, 2}},
        {"a page whose text begins at the top keeps its first lines",
         1600,
         1000,
         {at(100, 20, 900, 14), at(100, 60, 900, 14), at(100, 100, 900, 14), at(100, 140, 900, 14),
          at(100, 975, 900, 14)},
         {0, 1, 2, 3, 4}},
        {"a dark page on a light window",
         1600,
         1000,
         {at(10, 10, 300, 12, kBar), at(100, 300, 1400, 12, 0x1E1E1E), at(100, 340, 1400, 12, 0x1E1E1E),
          at(10, 970, 300, 12, 0x1E1E1E)},
         {1, 2, 3, 0}},
        {"a running head between two page names, above the content",
         1600,
         1000,
         {at(10, 10, 120, 12), at(600, 10, 900, 12), at(1480, 10, 1590, 12), at(100, 100, 900, 12),
          at(100, 140, 900, 12)},
         {0, 2, 3, 4, 1}},
        {"a line with text on one side only is no running head",
         1600,
         1000,
         {at(10, 10, 120, 12), at(600, 10, 900, 12), at(100, 100, 900, 12), at(100, 140, 900, 12)},
         {0, 1, 2, 3}},
        {"a running head below the top strip is content",
         1600,
         1000,
         {at(500, 300, 600, 12), at(800, 300, 1000, 12), at(1480, 300, 1590, 12), at(100, 400, 900, 12)},
         {0, 1, 2, 3}},
        {"nothing read", 1600, 1000, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(prominenceOrder(c.lines, c.width, c.height), c.order) << c.what;
}
