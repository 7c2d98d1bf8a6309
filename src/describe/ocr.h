#pragma once
// Text recognition with Tesseract 5: English, LSTM engine, dictionaries off. Each thread keeps
// one recogniser, made on first use (which costs 100-200 ms) and reused for every later image.
// Recognition runs single-threaded: its OpenMP workers only slow it down on small machines.
#include <string>
#include <vector>

#include "describe/bitmap.h"

namespace Engine {

// How the recogniser lays out a picture (Tesseract's page-segmentation modes).
enum class Layout {
    automatic = 3,  // columns and blocks found automatically
    block = 6,      // one uniform block of text
    sparse = 11,    // as much text as possible, in no particular order of blocks
};

// The layout analysis uses unless told otherwise (chosen on a corpus of screenshots).
inline constexpr Layout kDefaultLayout = Layout::sparse;

// The recognised text lines of `image`, in the recogniser's reading order, each without
// surrounding white space; lines of nothing but white space or punctuation noise are left out.
// Empty when the recogniser cannot start.
std::vector<std::string> recognizeLines(const Bitmap& image, Layout layout = kDefaultLayout);

}  // namespace Engine
