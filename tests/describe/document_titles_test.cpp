// What documents call themselves: the title property and first heading of docx and
// OpenDocument files, a PDF page's title and subtitle, and the notices a document phrase skips.
#include <gtest/gtest.h>
#include <zip.h>

#include "describe/analyze.h"
#include "describe/documents/pdf.h"
#include "describe/local.h"
#include "files.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {

// An OpenDocument text archive with `body` in content.xml (after `styles` as its automatic
// styles) and, when `title` is given, meta.xml holding it as dc:title.
bool odt(const std::string& path, const std::string& styles, const std::string& body,
         const std::optional<std::string>& title) {
    const std::string content =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
        "<office:automatic-styles>" +
        styles + "</office:automatic-styles><office:body><office:text>" + body +
        "</office:text></office:body></office:document-content>";
    const std::string meta = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                             R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                             R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:title>)" +
                             title.value_or("") + "</dc:title></office:meta></office:document-meta>";
    const std::string mimetype = "application/vnd.oasis.opendocument.text";
    std::vector<std::pair<std::string, const std::string*>> entries = {{"mimetype", &mimetype},
                                                                       {"content.xml", &content}};
    if (title) entries.push_back({"meta.xml", &meta});
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    bool ok = true;
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(z, data->data(), data->size(), 0);
        ok = ok && src && zip_file_add(z, name.c_str(), src, 0) >= 0;
    }
    return zip_close(z) == 0 && ok;
}

std::string para(const std::string& text, const std::string& style = "") {
    return "<w:p>" + (style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>") + "<w:r><w:t>" + text +
           "</w:t></w:r></w:p>";
}

std::string coreProperties(const std::string& title) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/">)" +
           (title.empty() ? "<dc:title/>" : "<dc:title>" + title + "</dc:title>") + "</cp:coreProperties>";
}

// Paragraph styles by identifier and built-in name, as Word writes them (a German Word
// translates the identifier of "heading 1").
const std::string kWordStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:style w:type="paragraph" w:styleId="Standard"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="berschrift1"><w:name w:val="heading 1"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Titel"><w:name w:val="Title"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="Heading1Char"><w:name w:val="Heading 1 Char"/></w:style>)"
    R"(</w:styles>)";

SizedText line(std::string text, double size) { return SizedText{std::move(text), size, true}; }

}  // namespace

TEST(DocumentTitles, OpenDocumentTitlePropertyThenFirstHeading) {
    const std::string titleStyle =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Title"/>)";
    const struct {
        const char* what;
        std::string styles, body;
        std::optional<std::string> title, heading;
    } cases[] = {
        {"the title property names a template whose text is all fill-in prompts", "",
         "<text:p>Put your LOGO here</text:p><text:p>&lt;Company Name&gt;</text:p>",
         "Modern business letter sans-serif", "Modern business letter sans-serif"},
        {"a title too short to name it: the first heading", "",
         "<text:p>Dear friends,</text:p><text:h text:outline-level=\"1\">Annual garden project report</text:h>", "CV",
         "Annual garden project report"},
        {"a paragraph in a style derived from Title is a heading", titleStyle,
         "<text:p>Dear friends,</text:p><text:p text:style-name=\"P1\">Summer festival planning notes</text:p>",
         std::nullopt, "Summer festival planning notes"},
        {"a heading on two lines is one line", "",
         "<text:h>Annual garden<text:line-break/>project <text:span>report</text:span></text:h><text:p>Body</text:p>",
         std::nullopt, "Annual garden project report"},
        {"a title property saying untitled, and a heading too short", "",
         "<text:h>Festival</text:h><text:p>Summer festival planning notes for the committee</text:p>",
         "Untitled document for the garden", std::nullopt},
        {"an empty document", "", "", "", std::nullopt},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.str() + "/Untitled 1.odt";
        ASSERT_TRUE(odt(path, c.styles, c.body, c.title)) << c.what;
        const Info info = analyze(path);
        EXPECT_EQ(info.heading, c.heading) << c.what;
        EXPECT_FALSE(info.title) << c.what;
        if (c.heading) {
            EXPECT_EQ(clue(info), c.heading) << c.what;
        }
    }
}

TEST(DocumentTitles, DocxTitlePropertyThenHeadingStyles) {
    const struct {
        const char* what;
        std::string body, core;
        bool styles;
        std::optional<std::string> heading;
    } cases[] = {
        {"the title property", para("Memo to staff"), coreProperties("Quarterly budget review summary"), true,
         "Quarterly budget review summary"},
        {"a heading under a translated style identifier",
         para("Memo to staff") + para("Annual garden project report", "berschrift1"), coreProperties(""), true,
         "Annual garden project report"},
        {"the Title style", para("Summer festival planning notes", "Titel") + para("Body text"), "", true,
         "Summer festival planning notes"},
        {"a style identifier that is no heading's name", para("Annual garden project report", "Heading1"), "", true,
         std::nullopt},
        {"no styles part: no heading", para("Annual garden project report", "berschrift1"), "", false, std::nullopt},
        // python-docx's default document: empty title, no paragraphs.
        {"an empty document", "", coreProperties(""), true, std::nullopt},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.str() + "/Document1.docx";
        std::vector<std::pair<std::string, std::string>> others;
        if (!c.core.empty()) others.push_back({"docProps/core.xml", c.core});
        if (c.styles) others.push_back({"word/styles.xml", kWordStyles});
        ASSERT_TRUE(TestFiles::docx(path, TestFiles::wordDocument(c.body), others)) << c.what;
        const Info info = analyze(path);
        EXPECT_EQ(info.heading, c.heading) << c.what;
        EXPECT_FALSE(info.title) << c.what;
    }
}

TEST(DocumentTitles, PdfTitlePagesAndSubtitles) {
    const struct {
        const char* what;
        std::vector<SizedText> runs;
        std::vector<std::string> headings;
    } cases[] = {
        {"a title page: the title holds most of the text, under a version line and a one-word logo",
         {line("Asymptote: the Vector Graphics", 20.66), line("Language", 20.66), line("For version 2.85", 10.91),
          line("symptote", 24.79)},
         {"Asymptote: the Vector Graphics Language"}},
        {"a subtitle set one LaTeX size above 12-point body text, under a one-word title",
         {line("gnuplot 5.4", 20.66), line("An Interactive Plotting Program", 14.35),
          line("Thomas Williams & Colin Kelley", 11.96), line("Major contributors in alphabetic order", 11.96),
          line("and many others who helped", 11.96), line("\xC2\xA9 \xC2\xA9", 26.01)},
         {"gnuplot 5.4 - An Interactive Plotting Program", "An Interactive Plotting Program"}},
        {"title and subtitle",
         {line("An Introduction to R", 20.66), line("Notes on data analysis and graphics", 14.35),
          line("This manual is for version four of the language", 10.91),
          line("and is distributed under the usual terms", 10.91)},
         {"An Introduction to R", "Notes on data analysis and graphics"}},
        {"large text after a version line is the authors, not a subtitle",
         {line("Octave C++ Classes", 20.66), line("Edition 1.0 for Octave version 7.3.0", 10.91),
          line("The Octave Project Developers", 14.35)},
         {"Octave C++ Classes"}},
        {"a slogan in the title's size later on the page is no subtitle",
         {line("GNU Octave", 20.66), line("A high-level language for numerical computations", 10.91),
          line("Edition 7 for Octave version 7.3.0", 10.91), line("Free Your Numbers", 20.66),
          line("John W. Eaton and others", 14.35)},
         {"GNU Octave"}},
        {"a one-word running head in small letters above the title leads nothing",
         {line("Minutes", 10.91), line("Quarterly budget review", 20.66),
          line("Held in the library on a Monday", 10.91), line("and chaired by the treasurer", 10.91)},
         {"Quarterly budget review"}},
        {"one line alone on a page", {line("Quarterly budget review", 10)}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pageHeadings(c.runs), c.headings) << c.what;
}

TEST(DocumentTitles, PdfTitlePageHeadingsThroughTheLineTest) {
    const struct {
        const char* what;
        std::string page;
        std::string heading;
    } cases[] = {
        {"the subtitle when the title fails the line test",
         "BT /F1 28 Tf 72 720 Td (An Introduction to R) Tj ET "
         "BT /F1 18 Tf 72 680 Td (Notes on data analysis and graphics) Tj ET "
         "BT /F1 10 Tf 72 600 Td 12 TL (This manual describes how the language is used) Tj T* "
         "(for statistics, and how its graphics are drawn.) Tj T* ET",
         "Notes on data analysis and graphics"},
        {"a one-word name above the title leads it",
         "BT /F1 28 Tf 72 720 Td (Gardener 2.1) Tj ET "
         "BT /F1 18 Tf 72 680 Td (Planting calendar for small plots) Tj ET "
         "BT /F1 10 Tf 72 600 Td 12 TL (This manual describes when to sow and when to harvest) Tj T* "
         "(each of the vegetables a small plot can hold.) Tj T* ET",
         "Gardener 2.1 - Planting calendar for small plots"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Info info = analyze(dir.write("download.pdf", TestFiles::pdf({c.page})));
        EXPECT_EQ(info.heading, c.heading) << c.what;
        EXPECT_EQ(clue(info), c.heading) << c.what;
    }
}

TEST(DocumentTitles, PhrasesSkipNotices) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        // The title's words before its version and notice; the licence on the next page loses.
        {"R Installation and Administration Version 4.2.2 Patched (2022-11-10) R Core Team This manual is for R, "
         "version 4.2.2. Copyright c 2001-2022 R Core Team Permission is granted to make and distribute verbatim "
         "copies of this manual provided the copyright notice is preserved.",
         "Installation and Administration"},
        {"Notes on R: A Programming Environment for Data Analysis and Graphics Version 4.2.2 Patched",
         "Programming Environment for Data Analysis and Graphics"},
        {"GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007 Copyright (C) 2007 Free Software Foundation, Inc.",
         "GNU GENERAL PUBLIC LICENSE"},
        // Nothing but notices: no phrase at all rather than a licence's words.
        {"Writing R Extensions Version 4.2.2 R Core Team This manual is for R, version 4.2.2. Permission is "
         "granted to copy and distribute modified versions of this manual under the conditions for verbatim copying",
         std::nullopt},
        {"Copyright 2020 the garden club. All rights reserved. Minutes of the annual general meeting",
         "Minutes of the annual general meeting"},
    };
    for (const auto& [text, expected] : cases) {
        Info info;
        info.path = "/d/download.pdf";
        info.text = text;
        EXPECT_EQ(clue(info), expected) << text;
    }
}

TEST(DocumentTitles, BestHeadingThatNamesSomething) {
    // Word: a title-styled paragraph before a level-1 heading before other headings, whatever
    // their order; headings that name nothing are passed over.
    const std::string styles =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/></w:style>)"
        R"(</w:styles>)";
    const struct {
        const char* what;
        std::string body;
        std::optional<std::string> heading;
    } docx[] = {
        {"the title style after a level-1 heading",
         para("Garden club meeting minutes", "Heading1") + para("Annual garden project report", "Title"),
         "Annual garden project report"},
        {"a level-1 heading after a level-2 one",
         para("Planting the spring vegetables", "Heading2") + para("Annual garden project report", "Heading1"),
         "Annual garden project report"},
        {"a table of contents and an introduction passed over",
         para("Table of Contents", "Heading1") + para("1. Introduction", "Heading1") +
             para("Annual garden project report", "Heading1"),
         "Annual garden project report"},
        {"a title style holding a fill-in prompt, then a heading",
         para("Click here to enter a title", "Title") + para("Annual garden project report", "Heading2"),
         "Annual garden project report"},
        {"only headings that name nothing",
         para("Table of Contents", "Heading1") + para("Name Date Signature", "Heading2"), std::nullopt},
    };
    TempDir dir;
    for (const auto& c : docx) {
        const std::string path = dir.str() + "/Document1.docx";
        ASSERT_TRUE(TestFiles::docx(path, TestFiles::wordDocument(c.body), {{"word/styles.xml", styles}})) << c.what;
        EXPECT_EQ(analyze(path).heading, c.heading) << c.what;
    }

    // OpenDocument: the same order, a text:h without a level being of level 1; a title property
    // that is a generic heading gives way too.
    const std::string titleStyle =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Title"/>)";
    const struct {
        const char* what;
        std::string styles, body;
        std::optional<std::string> title, heading;
    } odf[] = {
        {"a level-1 heading after a level-2 one", "",
         "<text:h text:outline-level=\"2\">Planting the spring vegetables</text:h>"
         "<text:h>Annual garden project report</text:h>",
         std::nullopt, "Annual garden project report"},
        {"the title style after a level-1 heading", titleStyle,
         "<text:h text:outline-level=\"1\">Garden club meeting minutes</text:h>"
         "<text:p text:style-name=\"P1\">Annual garden project report</text:p>",
         std::nullopt, "Annual garden project report"},
        {"a title property that is a table of contents", "",
         "<text:h text:outline-level=\"1\">Table of Contents</text:h>"
         "<text:h text:outline-level=\"1\">Annual garden project report</text:h>",
         "Table of Contents", "Annual garden project report"},
    };
    for (const auto& c : odf) {
        const std::string path = dir.str() + "/Untitled 1.odt";
        ASSERT_TRUE(odt(path, c.styles, c.body, c.title)) << c.what;
        EXPECT_EQ(analyze(path).heading, c.heading) << c.what;
    }
}
