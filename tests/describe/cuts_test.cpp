/*
 * Pins the limits on what an analysis keeps: recognised lines are joined and cut to 400
 * characters, document text to 500, and labels to the confident ones among the first six. Lengths
 * are counted in characters as a reader sees them, not in bytes or code points, so a cut does not
 * split an accented letter or an emoji.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "describe/analyze.h"

using namespace Engine;

namespace {
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}  // namespace

TEST(Cuts, RecognisedLinesAreJoinedAndCutByCharacters) {
    EXPECT_EQ(joinLines({"Total", "12.50"}), "Total | 12.50");
    EXPECT_EQ(joinLines({"Only"}), "Only");
    EXPECT_EQ(joinLines({}), "");
    // 399 letters, the three-character separator and "b" make 403, so the cut falls after the
    // separator's first space.
    EXPECT_EQ(joinLines({repeat("a", 399), "b"}), repeat("a", 399) + " ");
    // "e" with a combining accent is one character of two code points; a family emoji is one
    // character of seven.
    const std::string accented = "e\xCC\x81";
    EXPECT_EQ(joinLines({repeat(accented, 450)}), repeat(accented, 400));
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    EXPECT_EQ(charCount(joinLines({repeat(family, 401)})), 400u);
    EXPECT_EQ(joinLines({repeat(family, 401)}), repeat(family, 400));
}

TEST(Cuts, DocumentTextTurnsLineFeedsIntoSpacesAndKeeps500Characters) {
    EXPECT_EQ(documentText("Title\nBody\r\nEnd\n"), "Title Body\r End ");
    EXPECT_EQ(documentText("\n\n\n"), "   ");
    // Of 600 characters the first 500 stay, which is 250 pairs.
    EXPECT_EQ(documentText(repeat("x\n", 300)), repeat("x ", 250));
    EXPECT_EQ(documentText(repeat("\xC3\xA9", 600)), repeat("\xC3\xA9", 500));
    EXPECT_EQ(documentText(""), "");
}

TEST(Cuts, LabelsKeepConfidentOnesAmongTheFirstSix) {
    struct Case {
        std::vector<Observation> in;
        std::vector<std::string> out;
    };
    // A confidence of 0.25 is dropped and 0.26 is kept, so the limit itself does not pass.
    const Case cases[] = {
        // The seventh answer is never looked at, even when earlier ones were dropped.
        {{{"a", 0.9}, {"b", 0.6}, {"c", 0.25}, {"d", 0.2}, {"e", 0.1}, {"f", 0.05}, {"g", 0.5}}, {"a", "b"}},
        {{{"a", 0.26}, {"b", 0.3}, {"c", 0.9}}, {"a", "b", "c"}},
        {{{"a", 0.9}, {"b", 0.9}, {"c", 0.9}, {"d", 0.9}, {"e", 0.9}, {"f", 0.9}, {"g", 0.9}},
         {"a", "b", "c", "d", "e", "f"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(keepLabels(c.in), c.out);
}
