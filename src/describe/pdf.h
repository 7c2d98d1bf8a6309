#pragma once
// PDF reading through poppler-cpp: the title, the text of the first pages, and page 0 rendered
// to fit a box.
#include <optional>
#include <string>

#include "describe/bitmap.h"

namespace Engine {

struct PdfContent {
    std::optional<std::string> title;  // the document's Title entry when it is a non-empty string
    std::string text;                  // each of the first two pages' text followed by one space
    std::optional<Bitmap> firstPage;   // page 0 rendered, when asked for and possible
};

// Opens the PDF and reads it; nothing when it does not open (not a PDF, damaged beyond repair,
// or locked by a password). `render` decides, from the text read, whether page 0 is rendered
// to fit within 1200 x 1600 pixels.
std::optional<PdfContent> readPdf(const std::string& path, bool (*render)(const std::string& text));

}  // namespace Engine
