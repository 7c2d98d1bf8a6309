#include "describe/vision/title_bar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "describe/files.h"
#include "describe/vision/image.h"
#include "describe/vision/ocr.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {

const std::string kFixtures = QUILLORY_FIXTURES "/describe/";

// A plain picture of `colour` with a bar of rows [top, bottom) in `bar` and, in the bar, a
// block of `ink` from column `from` to `to` (a title's letters).
Bitmap barPicture(int width, int height, int top, int bottom, std::uint8_t bar, int from, int to,
                  std::uint8_t colour = 255, std::uint8_t ink = 20) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.rgb.assign(std::size_t(width) * std::size_t(height) * 3, colour);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x) {
            const bool letter = x >= from && x < to && y >= top + 4 && y < bottom - 4 && x % 3 == 0;
            std::fill_n(b.rgb.begin() + (std::ptrdiff_t(y) * width + x) * 3, 3, letter ? ink : bar);
        }
    return b;
}

}  // namespace

TEST(TitleBar, WhatATitleNamesAsWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/include/stdio.h - Mousepad", "stdio"},
        {"/usr/share/doc/util-linux/howto-man-page.txt - Mousepad", "howto man page"},
        {"*notes on the spring budget.txt - Mousepad", "notes on the spring budget"},
        {"xfig_ref_en.pdf", "xfig ref en"},
        {"/usr/share/doc/shared-mime-info/shared-mime-info-spec. pdf", "shared mime info spec"},
        {"Regular Expression HOWTO — Python 3.11.2 documentation - Chromium", "Regular Expression HOWTO"},
        {"● README.md - Visual Studio Code", "README"},
        {"Customize Look and Feel", "Customize Look and Feel"},
        {"GPL-3.txt - LibreOffice Writer", "GPL 3"},
        {" - Mousepad", ""},
        {"~/Documents/Plan for the spring launch.odt - LibreOffice Writer", "Plan for the spring launch"},
        {"Input/Output Settings", "Input/Output Settings"},
        {"Version 2.0 Release Notes", "Version 2.0 Release Notes"},
        {"", ""},
    };
    for (const auto& [title, words] : cases) EXPECT_EQ(titleWords(title), words) << title;
}

TEST(TitleBar, FindsACentredTitleOnABarAtTheTop) {
    struct Case {
        const char* what;
        Bitmap picture;
        std::optional<int> top;  // the band found, by its first row
    };
    const Case cases[] = {
        {"a window's title bar", barPicture(800, 500, 2, 20, 90, 300, 500), 2},
        {"a bar with nothing written on it", barPicture(800, 500, 2, 20, 90, 0, 0), std::nullopt},
        {"text at the left of a bar (a page's breadcrumbs, a tab)", barPicture(800, 500, 2, 20, 90, 70, 250),
         std::nullopt},
        {"a bar too tall for a title bar", barPicture(800, 500, 0, 90, 90, 300, 500), std::nullopt},
        {"a plain page", barPicture(800, 500, 0, 0, 90, 0, 0), std::nullopt},
        {"a bar below the top part", barPicture(800, 500, 200, 220, 90, 300, 500), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto band = titleBand(c.picture);
        EXPECT_EQ(band ? std::optional<int>(band->top) : std::nullopt, c.top) << c.what;
    }
}

TEST(TitleBar, ReadsTheTitleOfARealWindow) {
    // The top of screenshots of real programs under Xvfb and openbox: a dialog whose title
    // names it, and an editor's unsaved document, whose title names nothing.
    const struct {
        const char* file;
        const char* text;  // what the bar reads
        std::optional<std::string> line;
    } cases[] = {
        {"titlebar-dialog.png", "Customize Look and Feel", "Customize Look and Feel"},
        {"titlebar-untitled.png", "Untitled 1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto picture = thumbnail(kFixtures + c.file);
        ASSERT_TRUE(picture) << c.file;
        const auto text = titleBarText(*picture);
        ASSERT_TRUE(text) << c.file;
        EXPECT_NE(text->find(c.text), std::string::npos) << c.file << ": " << *text;
        EXPECT_EQ(titleBarLine(*picture), c.line) << c.file;
        // The dialog's own content offers no line: the title bar names the screenshot.
        const std::vector<std::string> lines = recognizeLines(*picture);
        if (c.line) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), *c.line);
        }
    }
}

TEST(TitleBar, NamesAWindowBeforeItsBodyButAfterItsHeading) {
    // The dialog's real title bar above a page of plain lines, each of which would make a
    // description, with and without a large heading above them.
    const std::vector<std::string> body = {"Choose how the panels of the desktop look",
                                           "The colours follow the theme you picked before",
                                           "Fonts are set on the next page of this window"};
    const struct {
        const char* what;
        std::optional<std::string> heading;
        std::string first;  // the line offered first
    } cases[] = {
        {"body lines only: the window's title names it", std::nullopt, "Customize Look and Feel"},
        {"a heading of the content names it before the title", "Quarterly budget review summary",
         "Quarterly budget review summary"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::vector<std::string> args = {kFixtures + "titlebar-dialog.png",
                                         "(",
                                         "-size",
                                         "1280x500",
                                         "xc:white",
                                         "-font",
                                         "DejaVu-Sans",
                                         "-fill",
                                         "black"};
        int y = 60;
        if (c.heading) {
            args.insert(args.end(), {"-pointsize", "34", "-annotate", "+40+70", *c.heading});
            y = 130;
        }
        args.insert(args.end(), {"-pointsize", "15"});
        for (const auto& line : body) {
            args.insert(args.end(), {"-annotate", "+40+" + std::to_string(y), line});
            y += 40;
        }
        args.insert(args.end(), {")", "-append"});
        const std::string path = dir.str() + "/window.png";
        ASSERT_TRUE(TestFiles::convert(args, path)) << c.what;
        const auto picture = thumbnail(path);
        ASSERT_TRUE(picture) << c.what;
        const std::vector<std::string> lines = recognizeLines(*picture);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.front(), c.first) << c.what;
        // The body was read: it offered a line, and lost to the title or the heading.
        EXPECT_NE(std::find(lines.begin(), lines.end(), body.front()), lines.end()) << c.what;
    }
}
