#pragma once
// catdoc ends a line only at an RTF paragraph: a line break inside a paragraph, the end of a
// table cell, a page, column or section break would glue the words on both sides together
// ("A1B1", "Second linethird"). rtfWithBreaks adds a paragraph mark after each of those, so the
// converted text has a line there.
#include <string>
#include <string_view>

namespace Engine {

// `rtf` with "\par " added after every \line, \cell, \nestcell, \page, \column and \sect
// control word. Everything else is copied byte for byte: escaped characters ("\\", "\{",
// "\'e9"), and the binary data of \binN, which is never read as control words.
std::string rtfWithBreaks(std::string_view rtf);

}  // namespace Engine
