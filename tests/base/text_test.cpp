#include "base/text.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Engine;

TEST(Text, RegularExpressions) {
    EXPECT_TRUE(has("Screenshot 2024.png", "screen ?shot", true));
    EXPECT_FALSE(has("Screenshot 2024.png", "screen ?shot", false));
    EXPECT_FALSE(has("anything", "(unclosed", false));
    EXPECT_TRUE(has("café", "^\\w+$"));  // \w covers letters beyond ASCII
    EXPECT_EQ(all("a1 b22 c333", "\\d+"), (std::vector<std::string>{"1", "22", "333"}));
    EXPECT_EQ(all("aaaa", "aa"), (std::vector<std::string>{"aa", "aa"}));
    EXPECT_EQ(all("ÄÖ 2024 ü", "\\d{4}"), (std::vector<std::string>{"2024"}));
    EXPECT_TRUE(all("abc", "[").empty());
    EXPECT_TRUE(all("abc", "x").empty());
}

TEST(Text, PatternsAreSafeAcrossThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                if (all("IMG_" + std::to_string(i * t) + ".jpg", "\\d+(?:x" + std::to_string(i % 5) + ")?").size() != 1)
                    ++failures;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
}

TEST(Text, PathReadings) {
    struct Case {
        const char* path;
        const char* last;
        const char* ext;
        const char* base;
    };
    const Case cases[] = {
        {"/Users/a/Screenshot 2024-05-01 at 10.22.31.png", "Screenshot 2024-05-01 at 10.22.31.png", "png",
         "Screenshot 2024-05-01 at 10.22.31"},
        {"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar"},
        {"/a/README", "README", "", "README"},
        {"/a/.profile", ".profile", "", ".profile"},
        {"/a/.profile.bak", ".profile.bak", "bak", ".profile"},
        {"/a/b.c/notes", "notes", "", "notes"},
        {"/a/folder.app/", "folder.app", "app", "folder"},
        {"name.", "name.", "", "name"},
        {"IMG_1234.HEIC", "IMG_1234.HEIC", "HEIC", "IMG_1234"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(ext(c.path), c.ext) << c.path;
        EXPECT_EQ(base(c.path), c.base) << c.path;
    }
    EXPECT_EQ(parentPath("/a/b.txt"), "/a");
    EXPECT_EQ(parentPath("/a"), "/");
    EXPECT_EQ(parentPath("/a/b/"), "/a");
}

TEST(Text, CaseAndNormalForm) {
    EXPECT_EQ(lower("Budget.MD"), "budget.md");
    EXPECT_EQ(lower("ÄİΣA"), "äi̇σa");  // full mapping, no Turkish locale rules
    EXPECT_EQ(nfc("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(nfc("Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST(Text, AsciiLowerLeavesOtherBytes) {
    // Long enough that the eight-byte steps see the UTF-8 sequences, not only the byte loop.
    EXPECT_EQ(asciiLower("COULDN\u2019T STOP \u00c9T\u00c9 AZ@[`{"), "couldn\u2019t stop \u00c9t\u00c9 az@[`{");
    const std::string high = "\xff\xfe\xc0\xda";  // bytes that are no UTF-8 at all
    EXPECT_EQ(asciiLower(high + "ABCDEFGHIJ"), high + "abcdefghij");
}

TEST(Text, TrimBlanks) {
    struct Case {
        std::string_view in;
        Blanks blanks;
        std::string_view out;
    };
    const Case cases[] = {
        {"  Budget 2024\t", Blanks::InLine, "Budget 2024"},
        {"\u00a0\u2003Budget\u3000", Blanks::InLine, "Budget"},     // no-break, em and ideographic spaces
        {"\nBudget\r\n", Blanks::InLine, "\nBudget\r\n"},           // line breaks are no blanks in a line
        {" \u200bBudget", Blanks::InLine, "\u200bBudget"},          // a zero-width space is no space separator
        {" \x80 Budget \xc2", Blanks::InLine, "\x80 Budget \xc2"},  // broken UTF-8 stops the trim
        {" \t ", Blanks::InLine, ""},
        {"", Blanks::InLine, ""},
        {" \t\r\n\f\vHelp\v\f\n\r\t ", Blanks::Ascii, "Help"},
        {"\u00a0Help\u00a0", Blanks::Ascii, "\u00a0Help\u00a0"},  // only ASCII white space
        {"\r\n", Blanks::Ascii, ""},
        {"Exec = a b", Blanks::Ascii, "Exec = a b"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimBlanks(c.in, c.blanks), c.out) << "\"" << c.in << "\"";
}

TEST(Text, Join) {
    EXPECT_EQ(join({}, " - "), "");
    EXPECT_EQ(join({"one"}, " - "), "one");
    EXPECT_EQ(join({"one", "", "three"}, " | "), "one |  | three");
}

TEST(Text, GraphemeCuts) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                     // 🇩🇪
    const std::string eAcute = "e\xCC\x81";                                          // e + ́
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t n;
        std::string prefix;
    };
    const Case cases[] = {
        {"Hello", 5, 3, "Hel"},
        {family + "ab", 3, 1, family},
        {flag + flag, 2, 1, flag},
        {eAcute + eAcute + "x", 3, 2, eAcute + eAcute},
        {"a\r\nb", 3, 2, "a\r\n"},
        {"short", 5, 40, "short"},
        {"", 0, 3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(charCount(c.text), c.count) << c.text;
        EXPECT_EQ(prefixChars(c.text, c.n), c.prefix) << c.text;
    }
}

TEST(Text, Utf8Validity) {
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("Caf\xC3\xA9 \xF0\x9F\x93\xB7"));
    EXPECT_FALSE(isValidUtf8("bad \xFF name"));
    EXPECT_FALSE(isValidUtf8("cut \xE2\x82"));
    EXPECT_FALSE(isValidUtf8("overlong \xC0\xAF"));
}

TEST(Text, ReplaceAll) {
    EXPECT_EQ(replaceAll("a  b\t\tc", "\\s+", " "), "a b c");
    EXPECT_EQ(replaceAll("Screenshots of Screenshot", "\\bscreenshots?\\b", "", true), " of ");
    EXPECT_EQ(replaceAll("x1y22", "\\d+", "$1\\"), "x$1\\y$1\\");  // the replacement is literal
    EXPECT_EQ(replaceAll("keep", "(", "z"), "keep");
}
