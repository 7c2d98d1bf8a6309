#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "describe/analyze.h"
#include "describe/process.h"
#include "engine/text.h"
#include "files.h"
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
