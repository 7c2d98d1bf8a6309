#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "base/process.h"
#include "base/text.h"
#include "describe/analyze.h"
#include "describe/documents/document.h"
#include "describe/documents/rtf_breaks.h"
#include "describe/files.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {
const std::string kFixtures = QUILLORY_FIXTURES "/describe/";

Info textOnly(const std::string& path, const std::string& text) {
    Info info;
    info.path = path;
    info.text = text;
    return info;
}

// An OpenDocument archive: the mimetype entry and `contentXml` as content.xml.
bool odf(const std::string& path, const std::string& contentXml) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    static const std::string mimetype = "application/vnd.oasis.opendocument.text";
    bool ok = true;
    for (const std::string* data : {&mimetype, &contentXml}) {
        zip_source_t* src = zip_source_buffer(z, data->data(), data->size(), 0);
        ok = ok && src && zip_file_add(z, data == &mimetype ? "mimetype" : "content.xml", src, 0) >= 0;
    }
    return zip_close(z) == 0 && ok;
}

std::string odfText(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
           R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
           R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
           R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><office:body><office:text>)" +
           body + "</office:text></office:body></office:document-content>";
}
}  // namespace

TEST(Documents, TextFilesAreReadDirectly) {
    TempDir dir;
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "line " + std::to_string(i) + "\n";  // about 480 + characters
    longText += std::string(100, 'z');
    const struct {
        std::string name, content, text;
    } cases[] = {
        {"notes.txt", "Quarterly budget\nreview\n", "Quarterly budget review "},
        {"bom.txt", "\xEF\xBB\xBFHello", "Hello"},
        {"latin1.txt", "caf\xE9 au lait", ""},  // not UTF-8
        {"empty.txt", "", ""},
        {"long.TXT", longText, documentText(longText)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.name, c.content);
        EXPECT_EQ(analyze(path), textOnly(path, c.text)) << c.name;
    }
    EXPECT_EQ(charCount(analyze(dir.str() + "/long.TXT").text), 500u);
}

TEST(Documents, WordAndRichTextFilesGiveTheirParagraphsAsOneLine) {
    const std::string expected =
        "Quarterly budget review for marketing Caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 second line";
    // catdoc ends the last paragraph with a line break; the docx reader does not.
    EXPECT_EQ(analyze(kFixtures + "memo.docx"), textOnly(kFixtures + "memo.docx", expected));
    EXPECT_EQ(analyze(kFixtures + "memo.doc"), textOnly(kFixtures + "memo.doc", expected + " "));
    EXPECT_EQ(analyze(kFixtures + "memo.rtf"), textOnly(kFixtures + "memo.rtf", expected + " "));

    TempDir dir;
    // A Word file saved as RTF under a .doc name is converted all the same.
    const std::string rtfAsDoc = dir.str() + "/letter.DOC";
    fs::copy_file(kFixtures + "memo.rtf", rtfAsDoc);
    EXPECT_EQ(analyze(rtfAsDoc).text, expected + " ");
}

TEST(Documents, DocxParagraphsTablesTabsAndBreaks) {
    TempDir dir;
    const std::string path = dir.str() + "/report.docx";
    ASSERT_TRUE(TestFiles::docx(
        path, TestFiles::wordDocument(
                  "<w:p><w:r><w:t>Quarterly</w:t></w:r><w:r><w:t xml:space=\"preserve\"> report</w:t></w:r></w:p>"
                  "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell</w:t><w:tab/><w:t>A</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                  "<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r></w:p>"
                  "<w:p><w:r><w:instrText>PAGE</w:instrText><w:delText>gone</w:delText></w:r></w:p>")));
    EXPECT_EQ(analyze(path).text, "Quarterly report Cell\tA one two ");
}

TEST(Documents, BrokenDocumentsGiveTheEmptyRecord) {
    TempDir dir;
    const std::string notZip = dir.write("a.docx", "this is not a zip archive");
    // An archive without word/document.xml.
    const std::string noPart = dir.str() + "/b.docx";
    {
        int error = 0;
        zip_t* z = zip_open(noPart.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_TRUE(z);
        static const char data[] = "<Types/>";
        zip_file_add(z, "[Content_Types].xml", zip_source_buffer(z, data, sizeof data - 1, 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    const std::string badXml = dir.str() + "/c.docx";
    ASSERT_TRUE(TestFiles::docx(badXml, "<w:document><w:body><w:p><w:t>unclosed"));
    // A zip bomb: 80 MB of spaces deflate to about 80 KB; reading stops at the cap.
    const std::string bomb = dir.str() + "/d.docx";
    ASSERT_TRUE(TestFiles::docx(
        bomb, TestFiles::wordDocument("<w:p><w:r><w:t>" + std::string(80u << 20, ' ') + "</w:t></w:r></w:p>")));
    ASSERT_LT(fs::file_size(bomb), 1u << 20);
    // Nesting far deeper than any stack could follow by recursion.
    const std::string deep = dir.str() + "/deep.docx";
    {
        std::string xml;
        for (int i = 0; i < 200000; ++i) xml += "<w:sdt>";
        xml += "<w:p><w:r><w:t>Deep</w:t></w:r></w:p>";
        for (int i = 0; i < 200000; ++i) xml += "</w:sdt>";
        ASSERT_TRUE(TestFiles::docx(deep, TestFiles::wordDocument(xml)));
    }
    EXPECT_EQ(analyze(deep).text, "Deep");
    const std::string garbageDoc = dir.write("e.doc", std::string("\x01\x02garbage\xFF\xFE", 11));
    const std::string garbageRtf = dir.write("f.rtf", "{\\rtf1 unterminated \\'");
    const std::string truncatedDoc = dir.str() + "/g.doc";
    {
        const std::string whole = TestSupport::readFile(kFixtures + "memo.doc");
        TestFiles::writeBytes(truncatedDoc, whole.substr(0, 600));
    }
    for (const std::string& path : {notZip, noPart, badXml, bomb, garbageDoc, truncatedDoc}) {
        const Info info = analyze(path);
        EXPECT_EQ(info, textOnly(path, "")) << path;
    }
    // What survives of a damaged RTF is still its text.
    EXPECT_EQ(analyze(garbageRtf).text.rfind("unterminated", 0), 0u) << analyze(garbageRtf).text;
}

TEST(Documents, OpenDocumentFilesMadeByLibreOffice) {
    const struct {
        std::string name, text;
    } cases[] = {
        // The same memo as memo.docx: paragraphs on lines of their own.
        {"memo.odt",
         "Quarterly budget review for marketing Caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 second "
         "line"},
        // Heading, spaces, tab and line break kept; footnote and comment left out; a table's
        // cells and a list's items each on a line.
        {"features.odt",
         "Harbour festival Boats  and\tlanterns after dark. Caf\xC3\xA9 opens early Saturday 18:00 Music"},
        // Each cell on a line, in reading order.
        {"budget.ods", "Item Amount Rent 1200 Caf\xC3\xA9 bill 3.5"},
        // Each slide's frames in order; speaker notes left out.
        {"slides.odp", "Harbour festival Boats and lanterns Timetable"},
    };
    for (const auto& c : cases) EXPECT_EQ(analyze(kFixtures + c.name), textOnly(kFixtures + c.name, c.text)) << c.name;
    // The title in the document's properties is no PDF title: it is not given.
    EXPECT_FALSE(analyze(kFixtures + "features.odt").title);
}

TEST(Documents, OpenDocumentText) {
    TempDir dir;
    const struct {
        std::string name, body, text;
    } cases[] = {
        {"spaces.odt", "<text:p>  one \n\t two<text:s/><text:s text:c=\"3\"/>three  </text:p>", "one two    three "},
        {"spans.ODT", "<text:p>Caf<text:span>\xC3\xA9</text:span><text:span> </text:span>menu</text:p>",
         "Caf\xC3\xA9 menu"},
        {"lines.odt", "<text:h>Title</text:h><text:p/><text:p>Body<text:line-break/>next</text:p>", "Title  Body next"},
        {"skipped.odt",
         "<text:p>Kept<office:annotation><dc:creator>Ann</dc:creator><text:p>note</text:p></office:annotation></text:p>"
         "<text:tracked-changes><text:changed-region><text:deletion><text:p>gone</text:p></text:deletion>"
         "</text:changed-region></text:tracked-changes><text:p>too</text:p>",
         "Kept too"},
        {"outside.ods",
         "loose text<table:table><table:table-row><table:table-cell><text:p>A1</text:p></table:table-cell>"
         "<table:table-cell><text:p>B1</text:p></table:table-cell></table:table-row></table:table>",
         "A1 B1"},
        {"cdata.odp", "<text:p><![CDATA[a < b]]></text:p>", "a < b"},
        // A text box inside a paragraph.
        {"frame.odt",
         "<text:p>Logo<draw:frame><draw:text-box><text:p>Boxed</text:p></draw:text-box></draw:frame>Sender</text:p>",
         "Logo Boxed Sender"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.str() + "/" + c.name;
        ASSERT_TRUE(odf(path, odfText(c.body))) << c.name;
        EXPECT_EQ(analyze(path), textOnly(path, c.text)) << c.name;
    }
}

TEST(Documents, BrokenOpenDocumentFilesGiveTheEmptyRecord) {
    TempDir dir;
    const std::string notZip = dir.write("a.odt", "this is not a zip archive");
    const std::string wordInside = dir.str() + "/b.odt";  // a docx under an odt name: no content.xml
    fs::copy_file(kFixtures + "memo.docx", wordInside);
    const std::string badXml = dir.str() + "/c.ods";
    ASSERT_TRUE(odf(badXml, "<office:document-content><text:p>unclosed"));
    // 80 MB of spaces deflate to about 80 KB; the part is refused by its size.
    const std::string bomb = dir.str() + "/d.odp";
    ASSERT_TRUE(odf(bomb, odfText("<text:p>" + std::string(80u << 20, ' ') + "</text:p>")));
    ASSERT_LT(fs::file_size(bomb), 1u << 20);
    for (const std::string& path : {notZip, wordInside, badXml, bomb})
        EXPECT_EQ(analyze(path), textOnly(path, "")) << path;
    // Nesting far deeper than any stack could follow by recursion.
    const std::string deep = dir.str() + "/deep.odt";
    std::string xml;
    for (int i = 0; i < 200000; ++i) xml += "<text:section>";
    xml += "<text:p>Deep</text:p>";
    for (int i = 0; i < 200000; ++i) xml += "</text:section>";
    ASSERT_TRUE(odf(deep, odfText(xml)));
    EXPECT_EQ(analyze(deep).text, "Deep");
    // A paragraph of more spaces than the read cap holds stops at the cap.
    const std::string wide = dir.str() + "/wide.odt";
    ASSERT_TRUE(odf(wide, odfText("<text:p>a<text:s text:c=\"4000000000\"/>b</text:p>")));
    const auto text = documentPlainText(wide, "odt");
    ASSERT_TRUE(text);
    EXPECT_LE(text->size(), kDocumentReadCap);
}

TEST(Documents, RichTextBreaksInsideParagraphsBecomeLines) {
    const struct {
        std::string rtf, marked;
    } marks[] = {
        {"a\\line b", "a\\line \\par b"},
        {"A1\\cell B1\\cell\\row", "A1\\cell \\par B1\\cell\\par \\row"},
        {"x\\page\\sect\\column1 y", "x\\page\\par \\sect\\par \\column1 \\par y"},
        {"\\nestcell{\\lines2 z}", "\\nestcell\\par {\\lines2 z}"},  // only whole control words
        {"\\\\line \\{line\\'e9line", "\\\\line \\{line\\'e9line"},  // escaped characters are text
        {"\\bin6 \\line!\\line", "\\bin6 \\line!\\line\\par "},      // binary data is not read
        {"\\bin99 \\line", "\\bin99 \\line"},                        // binary data to the end
        {"\\bin-3 \\line", "\\bin-3 \\line\\par "},
        {"ends in \\", "ends in \\"},
    };
    for (const auto& m : marks) EXPECT_EQ(rtfWithBreaks(m.rtf), m.marked) << m.rtf;

    TempDir dir;
    const std::string path = dir.write(
        "table.rtf",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Second line\\line third\\par"
        "\\trowd\\cellx1000\\cellx2000 A1\\cell B1\\cell\\row\\trowd\\cellx1000\\cellx2000 A2\\cell B2\\cell\\row "
        "Tab\\tab here\\page Next page\\sect Next section\\par}");
    EXPECT_EQ(analyze(path).text, "Second line third A1 B1 A2 B2 Tab\there Next page Next section ");
}

TEST(Documents, ConverterRunsWithATimeLimitAndACap) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const auto slow = runCapture({"/bin/sleep", "20"}, milliseconds(300), 1024);
    ASSERT_TRUE(slow);
    EXPECT_FALSE(slow->complete);
    EXPECT_LT(steady_clock::now() - start, seconds(10));

    const auto endless = runCapture({"/usr/bin/yes", "quillory"}, seconds(30), 5000);
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->out.size(), 5000u);
    EXPECT_FALSE(endless->complete);

    // Arguments reach the program as they are: no shell reads them.
    const auto echo = runCapture({"/bin/echo", "$(id)", "a;b", "*"}, seconds(30), 1024);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->out, "$(id) a;b *\n");
    EXPECT_TRUE(echo->complete);

    EXPECT_FALSE(runCapture({"/nonexistent/converter"}, seconds(1), 10));
}
