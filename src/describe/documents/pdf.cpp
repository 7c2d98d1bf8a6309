#include "describe/documents/pdf.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace Engine {
namespace {

constexpr int kPages = 2;
constexpr double kRenderWidth = 1200, kRenderHeight = 1600;
// A heading's letters are at least this much larger than the body text's; sizes within
// kSameSize of each other are one size (a PDF's sizes come from scaled fonts).
constexpr double kHeadingRatio = 1.2;
constexpr double kSameSize = 0.03;
constexpr int kHeadingLines = 3;
// The runs of a page read for its heading, enough for a title page or the top of a page.
constexpr std::size_t kHeadingRuns = 400;

// Words of two or more letters (of any script; "©" is none).
int countWords(std::string_view s) {
    int words = 0, letters = 0;
    for (int32_t i = 0; i < int32_t(s.size());) {
        UChar32 c = 0;
        U8_NEXT(s.data(), i, int32_t(s.size()), c);
        if (c >= 0 && u_isalpha(c)) {
            ++letters;
        } else {
            words += letters >= 2;
            letters = 0;
        }
    }
    return words + (letters >= 2);
}

bool sameSize(double a, double b) { return std::abs(a - b) <= kSameSize * std::max(a, b); }

std::string utf8(const poppler::ustring& u) {
    const poppler::byte_array bytes = u.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

void quietPoppler() {
    static const bool done = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)done;
}

// Page 0 scaled to fit the render box, as an sRGB bitmap.
std::optional<Bitmap> renderPage(const poppler::page& page) {
    const poppler::rectf box = page.page_rect(poppler::media_box);
    double w = box.width(), h = box.height();
    const auto o = page.orientation();
    if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(w, h);
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const double pixelsPerPoint = std::min(kRenderWidth / w, kRenderHeight / h);
    const double dpi = 72.0 * pixelsPerPoint;
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xffffffff);
    const poppler::image img = renderer.render_page(&page, dpi, dpi);
    if (!img.is_valid() || img.format() != poppler::image::format_argb32) return std::nullopt;
    Bitmap bitmap;
    bitmap.origin.documentPage = true;
    bitmap.width = std::min(img.width(), int(kRenderWidth) + 1);
    bitmap.height = std::min(img.height(), int(kRenderHeight) + 1);
    bitmap.rgb.resize(std::size_t(bitmap.width) * std::size_t(bitmap.height) * 3);
    // argb32 rows hold 32-bit pixels, 0xAARRGGBB in native byte order, drawn on opaque white.
    const char* data = img.const_data();
    for (int y = 0; y < bitmap.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(img.bytes_per_row()));
        std::uint8_t* out = bitmap.rgb.data() + std::size_t(y) * std::size_t(bitmap.width) * 3;
        for (int x = 0; x < bitmap.width; ++x) {
            out[x * 3] = std::uint8_t(row[x] >> 16);
            out[x * 3 + 1] = std::uint8_t(row[x] >> 8);
            out[x * 3 + 2] = std::uint8_t(row[x]);
        }
    }
    if (bitmap.empty()) return std::nullopt;
    return bitmap;
}

std::vector<SizedText> textRuns(const poppler::page& page) {
    std::vector<SizedText> runs;
    const std::vector<poppler::text_box> boxes = page.text_list(poppler::page::text_list_include_font);
    for (std::size_t i = 0; i < boxes.size() && i < kHeadingRuns; ++i) {
        const poppler::text_box& box = boxes[i];
        SizedText run{utf8(box.text()), box.get_font_size()};
        if (i + 1 < boxes.size()) {
            const poppler::rectf a = box.bbox(), b = boxes[i + 1].bbox();
            run.endsLine = std::abs(a.y() - b.y()) > 0.5 * std::max(a.height(), 1.0);
        }
        if (box.has_space_after() && !run.endsLine) run.text += ' ';
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace

std::vector<std::string> pageHeadings(const std::vector<SizedText>& runs) {
    // Lines of one size: the runs between line ends, broken where the size changes.
    struct Line {
        std::string text;
        double size = 0;
        bool follows = false;  // directly after the previous line, in the same size
    };
    std::vector<Line> lines;
    bool lineEnded = true;
    for (const auto& run : runs) {
        if (lineEnded || lines.empty() || !sameSize(lines.back().size, run.size)) {
            const bool follows = !lines.empty() && lineEnded && sameSize(lines.back().size, run.size);
            lines.push_back({"", run.size, follows});
        }
        lines.back().text += run.text;
        lineEnded = run.endsLine;
    }
    if (lines.empty()) return {};
    // Headings: lines of two or more words, each with the lines of its size around it (a title
    // set on several lines).
    struct Heading {
        std::string text;
        double size;
        std::size_t first, end;  // its lines
    };
    std::vector<Heading> headings;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (countWords(lines[i].text) < 2) continue;
        std::size_t first = i;
        while (first > 0 && lines[first].follows && i - first + 1 < kHeadingLines) --first;
        std::size_t end = first + 1;
        while (end < lines.size() && end - first < kHeadingLines && lines[end].follows) ++end;
        std::string text;
        for (std::size_t j = first; j < end; ++j) {
            std::string part = lines[j].text;
            while (!part.empty() && part.back() == ' ') part.pop_back();
            if (!text.empty() && !part.empty()) text += ' ';
            text += part;
        }
        headings.push_back({std::move(text), lines[i].size, first, end});
        i = std::max(i, end - 1);
    }
    // The body text's size: the one most characters are in. On a title page the title may hold
    // most of them; then the body is the size of most of the rest.
    const auto bodySize = [&](const Heading* except) {
        std::map<double, std::size_t> characters;
        for (const auto& line : lines)
            if (!except || !sameSize(line.size, except->size))
                characters[std::round(line.size * 10) / 10] += line.text.size();
        if (characters.empty()) return 0.0;
        return std::max_element(characters.begin(), characters.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    };
    double body = bodySize(nullptr);
    // The title: the largest; the first in reading order among equals.
    std::size_t title = 0;
    for (std::size_t i = 1; i < headings.size(); ++i)
        if (headings[i].size > headings[title].size && !sameSize(headings[i].size, headings[title].size)) title = i;
    if (headings.empty()) return {};
    const Heading& h = headings[title];
    // A title page: the title is the text most characters are in, and all of that size is the
    // title itself; the body is then the size of most of the rest.
    if (sameSize(h.size, body)) {
        std::size_t linesOfSize = 0;
        for (const auto& line : lines) linesOfSize += sameSize(line.size, h.size) && countWords(line.text) > 0;
        if (linesOfSize <= h.end - h.first) body = bodySize(&h);
        if (!(body > 0) || body > h.size) return {};
    }
    // Sizes within kSameSize are one size here too: LaTeX's \large over 12-point type is 14.35
    // against 11.96 points, a ratio of 1.1998.
    const auto standsOut = [&](const Heading& c) { return c.size * (1 + kSameSize) >= body * kHeadingRatio; };
    if (!standsOut(h)) return {};
    std::vector<std::string> found;
    // A name of one word (a program's, often with its version) in larger letters right above
    // the title leads it: "gnuplot 5.4" over "An Interactive Plotting Program".
    if (h.first > 0) {
        const Line& name = lines[h.first - 1];
        if (countWords(name.text) == 1 && name.size > h.size && !sameSize(name.size, h.size)) {
            std::string_view lead = name.text;
            while (!lead.empty() && lead.back() == ' ') lead.remove_suffix(1);
            while (!lead.empty() && lead.front() == ' ') lead.remove_prefix(1);
            found.push_back(std::string(lead) + " - " + h.text);
        }
    }
    found.push_back(h.text);
    // A subtitle: the heading right after the title, in smaller letters.
    if (title + 1 < headings.size()) {
        const Heading& sub = headings[title + 1];
        if (sub.first == h.end && sub.size < h.size && standsOut(sub)) found.push_back(sub.text);
    }
    return found;
}

std::optional<std::string> pageHeading(const std::vector<SizedText>& runs) {
    std::vector<std::string> headings = pageHeadings(runs);
    if (headings.empty()) return std::nullopt;
    return std::move(headings.front());
}

std::optional<PdfContent> readPdf(const std::string& path, bool (*render)(const std::string& text)) {
    quietPoppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc || doc->is_locked()) return std::nullopt;

    PdfContent content;
    const std::string title = utf8(doc->get_title());
    if (!title.empty()) content.title = title;

    const int pages = std::min(doc->pages(), kPages);
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (page && i == 0) content.headings = pageHeadings(textRuns(*page));
        if (page) {
            // The extractor ends every line with a line feed and the page with a form feed.
            std::string text = utf8(page->text(poppler::rectf(), poppler::page::raw_order_layout));
            while (!text.empty() && (text.back() == '\f' || text.back() == '\n')) text.pop_back();
            content.text += text;
        }
        content.text += ' ';
    }
    if (render && doc->pages() > 0 && render(content.text)) {
        std::unique_ptr<poppler::page> page(doc->create_page(0));
        if (page) content.firstPage = renderPage(*page);
    }
    return content;
}

}  // namespace Engine
