// Developer tool for choosing the word list of the line test (Engine::lineOK).
//
//   quillory_wordlist_check lines FILE...
//       prints the lines a description could be made from, one "kind<TAB>line" a line: a PDF's
//       title ("title") and its first lines of text ("heading"), an image's recognised lines
//       ("ocr", every line Tesseract reads in sparse layout, then its letter size and box)
//   quillory_wordlist_check score TITLES JUNK LIST[+LIST...]... [--show]
//       for each word list (several joined by "+" make one), how many of the lines in TITLES
//       the test accepts and how many of those in JUNK it rejects. Only lines that pass with no
//       word list count: the others fail for reasons a word list cannot change. --show prints
//       the titles each list refuses and the junk it lets through.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "describe/documents/pdf.h"
#include "describe/local.h"
#include "describe/vision/image.h"
#include "describe/vision/ocr.h"

namespace {

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

void printLines(const std::string& path) {
    const std::string e = Engine::lower(Engine::ext(path));
    if (e == "pdf") {
        const auto pdf = Engine::readPdf(path, [](const std::string&) { return false; });
        if (!pdf) return;
        if (pdf->title) std::cout << "title\t" << oneLine(*pdf->title) << "\n";
        // The first three lines of text that hold at least three words.
        std::istringstream text(pdf->text);
        int shown = 0;
        for (std::string line; shown < 3 && std::getline(text, line);) {
            if (Engine::all(line, "[A-Za-z]{2,}").size() < 3) continue;
            std::cout << "heading\t" << oneLine(line) << "\n";
            ++shown;
        }
        return;
    }
    if (const auto thumb = Engine::thumbnail(path))
        for (const auto& l : Engine::recognize(*thumb, Engine::Layout::sparse))
            std::cout << "ocr\t" << oneLine(l.text) << "\t" << l.place.size << "\t" << l.place.left << ","
                      << l.place.top << "," << l.place.right << "," << l.place.bottom << "\n";
}

struct Tally {
    std::size_t counted = 0, passed = 0;
    std::vector<std::string> odd;  // refused titles, or junk let through
};

Tally tally(const std::vector<std::string>& lines, const Engine::WordSet& words, bool wantPass) {
    static const Engine::WordSet none;
    Tally t;
    for (const auto& line : lines) {
        if (!Engine::lineOK(line, none)) continue;
        ++t.counted;
        const bool ok = Engine::lineOK(line, words);
        t.passed += ok;
        if (ok != wantPass) t.odd.push_back(line);
    }
    return t;
}

double percent(std::size_t part, std::size_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0; }

int score(const std::vector<std::string>& args) {
    if (args.size() < 3) return 2;
    const auto titles = readLines(args[0]);
    const auto junk = readLines(args[1]);
    bool show = false;
    std::vector<std::string> lists;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--show")
            show = true;
        else
            lists.push_back(args[i]);
    }
    std::cout << "word list\twords\ttitles accepted\tjunk rejected\n";
    for (const auto& joined : lists) {
        Engine::WordSet words;
        std::size_t start = 0;
        while (start <= joined.size()) {
            const std::size_t end = std::min(joined.find('+', start), joined.size());
            for (auto& w : Engine::loadWords(joined.substr(start, end - start))) words.insert(w);
            start = end + 1;
        }
        const Tally good = tally(titles, words, true);
        const Tally bad = tally(junk, words, false);
        std::printf("%s\t%zu\t%zu/%zu (%.1f%%)\t%zu/%zu (%.1f%%)\n", joined.c_str(), words.size(), good.passed,
                    good.counted, percent(good.passed, good.counted), bad.counted - bad.passed, bad.counted,
                    percent(bad.counted - bad.passed, bad.counted));
        if (show) {
            for (const auto& l : good.odd) std::cout << "  refused title: " << l << "\n";
            for (const auto& l : bad.odd) std::cout << "  junk let through: " << l << "\n";
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "lines") {
        for (std::size_t i = 1; i < args.size(); ++i) printLines(args[i]);
        return 0;
    }
    if (!args.empty() && args[0] == "score") {
        if (score({args.begin() + 1, args.end()}) == 0) return 0;
    }
    std::cerr << "usage: quillory_wordlist_check lines FILE... | score TITLES JUNK LIST[+LIST]... [--show]\n";
    return 2;
}
