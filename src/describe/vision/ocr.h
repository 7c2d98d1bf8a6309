#pragma once
// Text recognition with Tesseract 5: English, LSTM engine, dictionaries off. Each thread keeps
// one recogniser, made on first use (which costs 100-200 ms) and reused for every later image.
// Recognition runs single-threaded: its OpenMP workers only slow it down on small machines.
#include <string>
#include <vector>

#include "describe/vision/bitmap.h"
#include "describe/vision/prominence.h"

namespace Engine {

// How the recogniser lays out a picture (Tesseract's page-segmentation modes).
enum class Layout {
    automatic = 3,  // columns and blocks found automatically
    block = 6,      // one uniform block of text
    line = 7,       // a single line of text
    sparse = 11,    // as much text as possible, each piece on its own
};

struct RecognizedLine {
    std::string text;      // without surrounding white space
    float confidence = 0;  // the recogniser's, 0 to 100
    PlacedLine place;      // where it sits and how large its letters are
};

// The text lines of `image` in one layout, in Tesseract's reading order. Lines the recogniser
// is unsure of (below 50) and lines without a letter or digit are left out. Empty when the
// recogniser cannot start.
std::vector<RecognizedLine> recognize(const Bitmap& image, Layout layout);

// The lines analysis uses. Sparse layout keeps the widgets of a screen apart (side bars,
// columns, table cells, chat bubbles) where the automatic layout merges them. When it comes
// back weak (mostly scraps of words, or little it is sure of) on a flat picture (`flat`: a
// screen or a clean page), the block layout, which reads light text on dark bars and text on
// tinted panels, is tried too and the reading with more confidently read characters is kept;
// on a photo it would only add noise. When the sparse reading offers a line (not a heading)
// further down, the part of a flat picture above that line is read in blocks, which passes
// over fewer lines of fixed-pitch text: a line there that a description could be made of
// comes first. The choice was made on a corpus of screenshots
// (tools/make_ocr_corpus.sh, measured by bench/ocr_accuracy.cpp). The lines come in order of
// prominence (describe/vision/prominence.h), each exactly as read; unless a heading among them would
// make a description, a screen's (`flat`, not a document page) title bar is read on its own and
// the line it names (describe/vision/title_bar.h) comes first: a window's title names what it shows
// better than a line of its body.
std::vector<std::string> recognizeLines(const Bitmap& image, bool flat = true);

}  // namespace Engine
