#include "describe/document.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

#include "describe/process.h"
#include "engine/text.h"

namespace Engine {
namespace {

constexpr auto kConverterLimit = std::chrono::seconds(30);
// The main part of a docx may be large, but a part that inflates past this is a zip bomb.
constexpr zip_uint64_t kDocxPartCap = 64u << 20;

// Drops an incomplete UTF-8 sequence left at the end by a cut after `cap` bytes.
void trimCutSequence(std::string& s) {
    std::size_t i = s.size();
    int back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i, ++back;
    if (i == 0) return;
    const auto lead = static_cast<unsigned char>(s[i - 1]);
    const int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (need > back) s.resize(i - 1);
}

std::string validUtf8(std::string s, bool cut) {
    if (cut) trimCutSequence(s);
    if (!isValidUtf8(s)) return {};
    if (s.starts_with("\xEF\xBB\xBF")) s.erase(0, 3);  // a byte-order mark is no text
    return s;
}

std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string s(kDocumentReadCap, '\0');
    in.read(s.data(), std::streamsize(s.size()));
    if (in.bad()) return std::nullopt;
    s.resize(std::size_t(in.gcount()));
    const bool cut = s.size() == kDocumentReadCap && in.peek() != std::char_traits<char>::eof();
    return validUtf8(std::move(s), cut);
}

std::string_view localName(const char* name) {
    std::string_view n(name);
    if (const auto colon = n.find(':'); colon != std::string_view::npos) n.remove_prefix(colon + 1);
    return n;
}

// Text of a WordprocessingML document: runs' text, tabs and breaks, paragraphs as lines.
// The walk is iterative, so no nesting depth can exhaust the stack.
class TextWalker : public pugi::xml_tree_walker {
public:
    std::string text;

    bool for_each(pugi::xml_node& node) override {
        if (node.type() != pugi::node_element) return true;
        const std::string_view n = localName(node.name());
        if (n == "t") {
            text += node.text().get();
        } else if (n == "tab") {
            text += '\t';
        } else if (n == "br" || n == "cr") {
            text += '\n';
        } else if (n == "p") {
            if (paragraphOpen_) text += '\n';
            paragraphOpen_ = true;
        }
        return text.size() <= kDocumentReadCap;
    }

private:
    bool paragraphOpen_ = false;
};

std::optional<std::string> readDocx(const std::string& path) {
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(path.c_str(), ZIP_RDONLY, &error), &zip_discard);
    if (!archive) return std::nullopt;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(zip_fopen(archive.get(), "word/document.xml", 0),
                                                            &zip_fclose);
    if (!part) return std::nullopt;
    // Inflate at most the cap, whatever the archive claims the part's size is.
    std::string xml;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(part.get(), buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        xml.append(buffer, std::size_t(n));
        if (xml.size() > kDocxPartCap) return std::nullopt;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
    TextWalker walker;
    doc.traverse(walker);
    std::string text = std::move(walker.text);
    const bool cut = text.size() > kDocumentReadCap;
    if (cut) text.resize(kDocumentReadCap);
    return validUtf8(std::move(text), cut);
}

// Word 97-2003 files are OLE compound files; many ".doc" files are really RTF.
bool looksConvertible(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view h(head, std::size_t(in.gcount()));
    return h == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) || h.starts_with("{\\rtf");
}

std::optional<std::string> convert(const std::string& path) {
    if (!looksConvertible(path)) return std::nullopt;
    // -d utf-8: output charset; -w: no wrapping, so paragraphs stay one line each.
    const auto run = runCapture({QUILLORY_CATDOC, "-w", "-d", "utf-8", "--", path}, kConverterLimit, kDocumentReadCap);
    if (!run) return std::nullopt;
    const bool cut = run->out.size() >= kDocumentReadCap;
    return validUtf8(run->out, cut);
}

}  // namespace

std::optional<std::string> documentPlainText(const std::string& path, const std::string& ext) {
    if (ext == "txt") return readText(path);
    if (ext == "docx") return readDocx(path);
    if (ext == "doc" || ext == "rtf") return convert(path);
    return std::nullopt;
}

}  // namespace Engine
