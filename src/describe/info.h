#pragma once
// Info: what analysis learned about one file. The only input of the description makers.
#include <optional>
#include <string>
#include <vector>

#include "base/file_id.h"

struct Info {
    std::string path;                  // the analysed file, exactly as passed in
    std::string ocr;                   // recognised lines joined by " | ", at most 400 characters
    std::vector<std::string> labels;   // classification identifiers, at most six, most confident first
    std::optional<std::string> title;  // a PDF's title attribute
    // What a document calls itself, when it passes the line test: a PDF's large text on its
    // first page (its title, else a subtitle); a docx or OpenDocument file's title property,
    // else the first of its title-styled paragraphs, level-1 headings and other headings, in
    // that order, that names something.
    std::optional<std::string> heading;
    std::string text;           // document text, line breaks as spaces, at most 500 characters
    std::optional<double> dur;  // duration of audio or video, in seconds
    // False when the analysis gave up on the file (its worker crashed, hung past the time
    // limit or ran out of memory) or found another file at its path: the fields are then
    // empty, and what the file shows, a person among others, is unknown.
    bool finished = true;

    bool operator==(const Info&) const = default;
};
