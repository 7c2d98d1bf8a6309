#pragma once
// File analysis: looks inside one file and says what it holds, as an Info record.
//
// The dispatch goes by the lower-cased extension: images are shrunk to a thumbnail and run
// through text recognition and classification; PDFs give their title, the text of the first
// two pages and, when that text is nearly empty, the recognised first page; media files give
// their duration; docx, doc, rtf and txt give their plain text. Anything else, and anything
// that cannot be read, gives the empty record. Nothing here throws.
//
// Thread safety: analyze() may run on several threads at once. Each thread that recognises
// text keeps its own recogniser, made on first use and reused for the life of the thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/info.h"
#include "describe/vision/bitmap.h"

namespace Engine {

// What the file at `path` (absolute, passed through unchanged into Info::path) holds. The
// file is opened once, without blocking, and read through that descriptor only; anything but
// a regular file gives the empty record. When `expected` is known, `path` must name that very
// file and not a link to it (a file swapped for a link or another file since it was found
// gives the empty record, marked unfinished: what the file found shows is unknown).
Info analyze(const std::string& path, FileId expected = {});

// Keeps every analysis on the thread that asks for it: the image library and the neural
// networks start no threads of their own. For worker processes that run side by side, one
// per core, where threads of their own would only fight over the same cores.
void analyzeOnOneThread();

// Text recognition and classification of one bitmap: the recognised lines joined by " | "
// and cut to 400 characters, and the labels (at most six, most confident first).
std::pair<std::string, std::vector<std::string>> ocr(const Bitmap& image);

// The cuts and joins of the record's text fields, in user-perceived characters.
std::string joinLines(const std::vector<std::string>& lines);  // " | ", first 400
std::string documentText(std::string_view raw);                // "\n" -> " ", first 500

// One classifier answer.
struct Observation {
    std::string identifier;
    double confidence = 0;
};
// The identifiers kept from a classifier's answers, given most confident first: of the first
// six, those whose confidence is above 0.25, in order.
std::vector<std::string> keepLabels(const std::vector<Observation>& observations);

}  // namespace Engine
