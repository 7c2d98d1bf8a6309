#include "describe/pdf.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <memory>

namespace Engine {
namespace {

constexpr int kPages = 2;
constexpr double kRenderWidth = 1200, kRenderHeight = 1600;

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

}  // namespace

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
