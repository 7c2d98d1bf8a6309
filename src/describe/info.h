#pragma once
// Info: what analysis learned about one file. The only input of the description makers.
#include <optional>
#include <string>
#include <vector>

struct Info {
    std::string path;                  // the analysed file, exactly as passed in
    std::string ocr;                   // recognised lines joined by " | ", at most 400 characters
    std::vector<std::string> labels;   // classification identifiers, at most six, most confident first
    std::optional<std::string> title;  // a PDF's title attribute
    std::string text;                  // document text, line breaks as spaces, at most 500 characters
    std::optional<double> dur;         // duration of audio or video, in seconds

    bool operator==(const Info&) const = default;
};
