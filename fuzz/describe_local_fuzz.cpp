// The on-device description on any file analysis: the line test, the choice of a clue and the
// description never fail, and a description is at most 105 characters with nothing a file
// name may not hold.
//
// Input, as NUL-separated texts: options (holding "t": the file has a title; "x": folder
// context is off), the path, the recognised text, the labels (one a line), the title, the
// document text, and the duration (empty: none; otherwise read as a number, "nan" and "inf"
// included).
#include <cmath>

#include "base/text.h"
#include "describe/local.h"
#include "describe/text/clean.h"
#include "fuzz_input.h"

namespace {

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size() && out.size() < 6) {
        const std::size_t end = std::min(s.find('\n', start), s.size());
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool nameSafe(const std::string& s) {
    for (const unsigned char c : s)
        if (c < 0x20 || c == 0x7f || std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::string options = input.text();
    Info info;
    info.path = input.text();
    info.ocr = input.text();
    const std::string labels = input.text();
    if (!labels.empty()) info.labels = lines(labels);
    const std::string title = input.text();
    if (options.find('t') != std::string::npos) info.title = title;
    info.text = input.text();
    const std::string duration = input.text();
    if (!duration.empty()) info.dur = std::strtod(duration.c_str(), nullptr);

    Settings settings;
    settings.folders = {"/home/u/Desktop", "/home/u/Documents", "/home/u/Downloads"};
    settings.addFolderContext = options.find('x') == std::string::npos;

    static const Engine::WordSet noDictionary;
    for (const std::string& line : {info.ocr, info.text, title}) {
        const bool ok = Engine::lineOK(line);
        if (ok) FUZZ_CHECK(Engine::lineOK(line, noDictionary));
    }
    (void)Engine::clue(info);
    if (const auto description = Engine::describeLocal(info, settings)) {
        FUZZ_CHECK(!description->empty());
        FUZZ_CHECK(Engine::charCount(*description) <= 105);
        FUZZ_CHECK(nameSafe(*description));
    }
    return 0;
}
