#include "describe/documents/document.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/process.h"
#include "base/text.h"
#include "describe/documents/rtf_breaks.h"

namespace Engine {
namespace {

constexpr auto kConverterLimit = std::chrono::seconds(30);
// The main part of a docx or an OpenDocument file may be large, but a part that inflates past
// this is a zip bomb.
constexpr zip_uint64_t kZipPartCap = 64u << 20;
// An RTF file up to this size is copied with its line breaks marked before conversion.
constexpr std::size_t kRtfCopyCap = 16u << 20;
// The bytes of a title or heading kept: far more than a name can use.
constexpr std::size_t kLineCap = 1000;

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

// The value of the attribute of `node` whose local name is `name`, or "".
std::string_view attribute(const pugi::xml_node& node, std::string_view name) {
    for (const pugi::xml_attribute& a : node.attributes())
        if (localName(a.name()) == name) return a.value();
    return {};
}

// How a paragraph heads a document: in a title style, as a level-1 heading, as another
// heading; lower ranks are better.
enum HeadingRank { titleRank = 0, topHeadingRank = 1, otherHeadingRank = 2, noHeading = 3 };

// Headings found in document order, by rank: the best first, each rank in document order.
class HeadingList {
public:
    // Whether another heading of `rank` is still wanted.
    bool wants(HeadingRank rank) const { return rank < noHeading && count_[rank] < kHeadingsKept; }
    void add(HeadingRank rank, std::string text) {
        if (!wants(rank)) return;
        ++count_[rank];
        found_.push_back({rank, std::move(text)});
    }
    std::vector<std::string> best() const {
        std::vector<std::pair<HeadingRank, std::string>> sorted = found_;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& [rank, text] : sorted)
            if (out.size() < kHeadingsKept) out.push_back(std::move(text));
        return out;
    }

private:
    std::size_t count_[noHeading] = {};
    std::vector<std::pair<HeadingRank, std::string>> found_;
};

// Text of a WordprocessingML document: runs' text, tabs and breaks, paragraphs as lines; and
// where the paragraphs in title and heading styles lie. The walk is iterative, so no nesting
// depth can exhaust the stack.
class TextWalker : public pugi::xml_tree_walker {
public:
    std::string text;

    // `headingStyle` ranks a paragraph style identifier as a title or heading.
    explicit TextWalker(std::function<HeadingRank(std::string_view)> headingStyle)
        : headingStyle_(std::move(headingStyle)) {}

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
            if (!starts_.empty()) text += '\n';
            starts_.push_back(text.size());
        } else if (n == "pStyle" && !starts_.empty() &&
                   (headings_.empty() || headings_.back().second != starts_.size() - 1)) {
            // A paragraph's first style counts; a nested paragraph's style is its own.
            if (const HeadingRank rank = headingStyle_(attribute(node, "val")); rank < noHeading)
                headings_.push_back({rank, starts_.size() - 1});
        }
        return text.size() <= kDocumentReadCap;
    }

    // The text of the paragraphs in title and heading styles, best first.
    std::vector<std::string> headings() const {
        HeadingList list;
        for (const auto& [rank, paragraph] : headings_) {
            if (!list.wants(rank)) continue;
            const std::size_t begin = std::min(starts_[paragraph], text.size());
            const std::size_t end = paragraph + 1 < starts_.size() ? starts_[paragraph + 1] - 1 : text.size();
            list.add(rank, text.substr(begin, std::max(end, begin) - begin));
        }
        return list.best();
    }

private:
    std::function<HeadingRank(std::string_view)> headingStyle_;
    std::vector<std::size_t> starts_;                            // where each paragraph's text begins
    std::vector<std::pair<HeadingRank, std::size_t>> headings_;  // heading paragraphs by index
};

// Inflates the archive member `entry` whole, or gives nothing when the archive or member
// cannot be read or the member inflates past kZipPartCap. A member whose stated size is over
// the cap is refused before any inflating; one that lies about its size is stopped at the cap.
std::optional<std::string> readZipPart(const std::string& path, const char* entry) {
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(path.c_str(), ZIP_RDONLY, &error), &zip_discard);
    if (!archive) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive.get(), entry, 0, &st) != 0) return std::nullopt;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > kZipPartCap) return std::nullopt;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(zip_fopen(archive.get(), entry, 0), &zip_fclose);
    if (!part) return std::nullopt;
    std::string data;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(part.get(), buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        data.append(buffer, std::size_t(n));
        if (data.size() > kZipPartCap) return std::nullopt;
    }
    return data;
}

// The walker's text, cut to the read cap, as valid UTF-8.
std::optional<std::string> capped(std::string text) {
    const bool cut = text.size() > kDocumentReadCap;
    if (cut) text.resize(kDocumentReadCap);
    return validUtf8(std::move(text), cut);
}

// The text of the first element named `name` (local name) in the archive member `entry`, such
// as the title in a document's properties.
std::optional<std::string> partElementText(const std::string& path, const char* entry, std::string_view name) {
    std::optional<std::string> xml = readZipPart(path, entry);
    if (!xml) return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(xml->data(), xml->size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node found = doc.find_node(
        [&](const pugi::xml_node& n) { return n.type() == pugi::node_element && localName(n.name()) == name; });
    if (!found) return std::nullopt;
    return std::string(found.child_value());
}

// The paragraph styles of a docx that are titles or headings, by identifier, with their rank. A
// style's identifier may be translated ("berschrift1"); its name is the built-in English one
// ("heading 1", "Title").
std::vector<std::pair<std::string, HeadingRank>> docxHeadingStyles(const std::string& path) {
    std::vector<std::pair<std::string, HeadingRank>> ids;
    std::optional<std::string> xml = readZipPart(path, "word/styles.xml");
    pugi::xml_document doc;
    if (!xml || !doc.load_buffer_inplace(xml->data(), xml->size(), pugi::parse_default, pugi::encoding_utf8))
        return ids;
    for (const pugi::xml_node& style : doc.document_element().children()) {
        if (localName(style.name()) != "style" || attribute(style, "type") != "paragraph") continue;
        for (const pugi::xml_node& child : style.children()) {
            if (localName(child.name()) != "name") continue;
            const std::string name = lower(attribute(child, "val"));
            const bool heading = name.size() == 9 && name.starts_with("heading ") && name[8] >= '1' && name[8] <= '9';
            if (name == "title")
                ids.emplace_back(attribute(style, "styleId"), titleRank);
            else if (heading)
                ids.emplace_back(attribute(style, "styleId"), name[8] == '1' ? topHeadingRank : otherHeadingRank);
        }
    }
    return ids;
}

std::optional<DocumentContent> readDocx(const std::string& path) {
    std::optional<std::string> xml = readZipPart(path, "word/document.xml");
    if (!xml) return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(xml->data(), xml->size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const std::vector<std::pair<std::string, HeadingRank>> headingStyles = docxHeadingStyles(path);
    TextWalker walker([&](std::string_view id) {
        const auto found = std::find_if(headingStyles.begin(), headingStyles.end(),
                                        [&](const auto& style) { return style.first == id; });
        return found == headingStyles.end() ? noHeading : found->second;
    });
    doc.traverse(walker);
    DocumentContent content;
    content.headings = walker.headings();
    std::optional<std::string> text = capped(std::move(walker.text));
    if (!text) return std::nullopt;
    content.text = std::move(*text);
    content.title = partElementText(path, "docProps/core.xml", "title");
    return content;
}

// Text of an OpenDocument body (content.xml of a text document, spreadsheet or presentation):
// each paragraph and heading a line, so cells and the frames of slides are lines too.
// Comments, tracked deletions, footnotes, speaker notes and the titles and descriptions of
// drawings are left out. White space inside a paragraph collapses to one space, as the format
// asks; the elements for spaces, tabs and line breaks give theirs. Iterative, like TextWalker.
class OdfTextWalker : public pugi::xml_tree_walker {
public:
    std::string text;

    bool for_each(pugi::xml_node& node) override {
        const int d = depth();
        while (!open_.empty() && open_.back().depth >= d) {
            const bool skipped = open_.back().skipped;
            if (headingDepth_ == open_.back().depth + 1 && !skipped) {
                headings_.add(headingRank_, text.substr(std::min(headingStart_, text.size())));
                headingDepth_ = 0;
            }
            open_.pop_back();
            if (skipped) {
                --skipped_;
            } else if (--paragraphs_ > 0 && skipped_ == 0) {
                // A paragraph inside another (in a frame or text box) ends: the outer one goes on
                // on a line of its own.
                text += '\n';
                afterSpace_ = true;
            }
        }
        if (skipped_ > 0) return true;
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            if (paragraphs_ > 0) addCollapsed(node.value());
        } else if (node.type() == pugi::node_element) {
            element(node, d);
        }
        return text.size() <= kDocumentReadCap;
    }

    // Ends the walk: a heading still open runs to the end of the text. Gives the title-styled
    // paragraphs and headings, best first.
    std::vector<std::string> finish() {
        if (headingDepth_ > 0) headings_.add(headingRank_, text.substr(std::min(headingStart_, text.size())));
        headingDepth_ = 0;
        return headings_.best();
    }

private:
    struct Open {
        int depth;
        bool skipped;
    };
    // The Title paragraph style and the automatic styles derived from it ("P1" whose parent is
    // "Title").
    std::vector<std::string> titleStyles_ = {"Title"};
    std::size_t headingStart_ = 0;
    int headingDepth_ = 0;  // one more than the depth of the heading being read; 0 for none
    HeadingRank headingRank_ = noHeading;
    HeadingList headings_;
    std::vector<Open> open_;
    int paragraphs_ = 0;
    int skipped_ = 0;
    bool anyParagraph_ = false;
    bool afterSpace_ = true;  // at a paragraph's start, leading white space is dropped

    void element(const pugi::xml_node& node, int d) {
        const std::string_view n = localName(node.name());
        if (n == "annotation" || n == "tracked-changes" || n == "note" || n == "notes" || n == "title" || n == "desc") {
            open_.push_back({d, true});
            ++skipped_;
        } else if (n == "style" && paragraphs_ == 0) {
            const std::string_view parent = attribute(node, "parent-style-name");
            if (std::find(titleStyles_.begin(), titleStyles_.end(), parent) != titleStyles_.end())
                titleStyles_.emplace_back(attribute(node, "name"));
        } else if (n == "p" || n == "h") {
            if (anyParagraph_) text += '\n';
            anyParagraph_ = true;
            afterSpace_ = true;
            open_.push_back({d, false});
            ++paragraphs_;
            const auto titleStyled = [&] {
                const std::string_view style = attribute(node, "style-name");
                return std::find(titleStyles_.begin(), titleStyles_.end(), style) != titleStyles_.end();
            };
            // A heading's outline level is 1 unless it says otherwise.
            const std::string_view level = attribute(node, "outline-level");
            const HeadingRank rank = titleStyled()                   ? titleRank
                                     : n != "h"                      ? noHeading
                                     : level.empty() || level == "1" ? topHeadingRank
                                                                     : otherHeadingRank;
            if (headingDepth_ == 0 && headings_.wants(rank)) {
                headingRank_ = rank;
                headingStart_ = text.size();
                headingDepth_ = d + 1;
            }
        } else if (paragraphs_ > 0 && n == "s") {
            // text:c counts the spaces; a wild count is bounded by the read cap's test above.
            unsigned count = 1;
            for (const pugi::xml_attribute& a : node.attributes())
                if (localName(a.name()) == "c") count = std::min(a.as_uint(1), unsigned(kDocumentReadCap));
            text.append(count == 0 ? 1 : count, ' ');
            afterSpace_ = false;
        } else if (paragraphs_ > 0 && n == "tab") {
            text += '\t';
            afterSpace_ = false;
        } else if (paragraphs_ > 0 && n == "line-break") {
            text += '\n';
            afterSpace_ = true;
        }
    }

    void addCollapsed(std::string_view s) {
        for (const char c : s) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!afterSpace_) text += ' ';
                afterSpace_ = true;
            } else {
                text += c;
                afterSpace_ = false;
            }
        }
    }
};

std::optional<DocumentContent> readOdf(const std::string& path) {
    std::optional<std::string> xml = readZipPart(path, "content.xml");
    if (!xml) return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(xml->data(), xml->size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                 pugi::encoding_utf8))
        return std::nullopt;
    OdfTextWalker walker;
    doc.traverse(walker);
    DocumentContent content;
    content.headings = walker.finish();
    std::optional<std::string> text = capped(std::move(walker.text));
    if (!text) return std::nullopt;
    content.text = std::move(*text);
    content.title = partElementText(path, "meta.xml", "title");
    return content;
}

enum class Converted { no, word, rtf };

// Word 97-2003 files are OLE compound files; many ".doc" files are really RTF.
Converted convertible(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view h(head, std::size_t(in.gcount()));
    if (h == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Converted::word;
    return h.starts_with("{\\rtf") ? Converted::rtf : Converted::no;
}

// A file in memory that a child process opens by the path /proc/self/fd/N: the descriptor is
// inherited, so nothing is written to disk and nothing is left behind. Closed when it goes out
// of scope.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view data) : fd_(memfd_create("quillory-rtf", 0)) {
        if (!fd_.valid() || !fd_.writeAll(data)) return;
        path_ = "/proc/self/fd/" + std::to_string(fd_.get());
    }

    // Empty when the file could not be made and written whole.
    const std::string& path() const { return path_; }

private:
    Fd fd_;
    std::string path_;
};

std::optional<std::string> runCatdoc(const std::string& path) {
    // -d utf-8: output charset; -w: no wrapping, so paragraphs stay one line each.
    const auto run = runCapture({QUILLORY_CATDOC, "-w", "-d", "utf-8", "--", path}, kConverterLimit, kDocumentReadCap);
    if (!run) return std::nullopt;
    const bool cut = run->out.size() >= kDocumentReadCap;
    return validUtf8(run->out, cut);
}

// The whole file, or nothing when it cannot be read or is larger than `cap`.
std::optional<std::string> readWhole(const std::string& path, std::size_t cap) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string s(cap + 1, '\0');
    in.read(s.data(), std::streamsize(s.size()));
    if (in.bad() || std::size_t(in.gcount()) > cap) return std::nullopt;
    s.resize(std::size_t(in.gcount()));
    return s;
}

std::optional<std::string> convert(const std::string& path) {
    const Converted kind = convertible(path);
    if (kind == Converted::no) return std::nullopt;
    if (kind == Converted::rtf) {
        // catdoc reads a copy that breaks lines where the document does; a file too large to
        // copy, or a copy that cannot be made, leaves it the original.
        if (const auto rtf = readWhole(path, kRtfCopyCap)) {
            const MemoryFile copy(rtfWithBreaks(*rtf));
            if (!copy.path().empty()) return runCatdoc(copy.path());
        }
    }
    return runCatdoc(path);
}

}  // namespace

std::optional<std::string> documentPlainText(const std::string& path, const std::string& ext) {
    if (auto content = readDocument(path, ext)) return std::move(content->text);
    return std::nullopt;
}

std::optional<DocumentContent> readDocument(const std::string& path, const std::string& ext) {
    std::optional<DocumentContent> content;
    if (ext == "docx") {
        content = readDocx(path);
    } else if (ext == "odt" || ext == "ods" || ext == "odp") {
        content = readOdf(path);
    } else {
        std::optional<std::string> text;
        if (ext == "txt") text = readText(path);
        if (ext == "doc" || ext == "rtf") text = convert(path);
        if (text) content = DocumentContent{std::move(*text), std::nullopt, {}};
    }
    if (!content) return std::nullopt;
    // A title or heading is one line, white space runs as one space; a name uses only its
    // start.
    const auto oneLine = [](std::string& s) {
        if (s.size() > kLineCap) {
            s.resize(kLineCap);
            trimCutSequence(s);
        }
        if (isValidUtf8(s)) s = replaceAll(s, R"(\s+)", " ");
        if (s.starts_with(' ')) s.erase(0, 1);
        if (s.ends_with(' ')) s.pop_back();
        return !s.empty() && isValidUtf8(s);
    };
    if (content->title && !oneLine(*content->title)) content->title.reset();
    std::erase_if(content->headings, [&](std::string& s) { return !oneLine(s); });
    return content;
}

}  // namespace Engine
