#pragma once
// The order in which recognised lines are offered to the description makers: what a person
// looking at the picture reads first. Content headings and large text come first, then the
// content in reading order, then the window's own furniture (menu and tool bars, tab strips,
// address bars, status bars, side bars), which names the program rather than what it shows.
#include <cstdint>
#include <vector>

namespace Engine {

// Where one recognised line sits in the picture, in pixels.
struct PlacedLine {
    int left = 0, top = 0, right = 0, bottom = 0;
    // The height of the line's capitals, the measure of its size.
    float size = 0;
    // The colour around the line (0xRRGGBB): a bar's, or the content's.
    std::uint32_t background = 0xFFFFFF;
};

// Whether `line` lies in the window furniture of a `width` x `height` picture among `lines`:
// small text on a bar of its own colour (not the content's background) in the top strip or
// along the bottom edge (large text there is a heading), small text in the top strip flanked
// by other text on its row (a running head), or a side column of short items with the content
// to their right.
bool furniture(const PlacedLine& line, const std::vector<PlacedLine>& lines, int width, int height);

// The indexes of `lines` (given in reading order) by prominence: headings (letters clearly
// larger than the body text), largest first; then the other content lines; then the
// furniture; each group otherwise in reading order. `headings` and `furniture`, when given,
// receive how many of the first indexes are headings and how many of the last are furniture.
std::vector<std::size_t> prominenceOrder(const std::vector<PlacedLine>& lines, int width, int height,
                                         std::size_t* headings = nullptr, std::size_t* furniture = nullptr);

}  // namespace Engine
