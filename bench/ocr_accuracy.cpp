// Measures how well text recognition reads a corpus of screenshots in each page layout.
//
//   quillory_ocr_accuracy CORPUS_DIR [LAYOUT...] [--show]
//
// CORPUS_DIR holds NAME.png pictures with NAME.txt beside each, one expected line a line
// (tools/make_ocr_corpus.sh draws such a corpus). Each picture goes through the same thumbnail
// as analysis; a line counts as read when one recognised line equals it (white space runs
// folded), so lines merged across columns or split apart count as missed. "near" also
// accepts a recognised line within one edit per ten characters. LAYOUT is a Tesseract
// page-segmentation mode number, or 0 for the rule analysis uses; the default compares 0, 3,
// 4, 6, 11 and 12. --show prints
// the lines read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "describe/vision/image.h"
#include "describe/vision/ocr.h"

namespace fs = std::filesystem;

namespace {

std::string fold(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::size_t distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [LAYOUT...]\n", argv[0]);
        return 2;
    }
    std::vector<int> layouts;
    bool show = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--show")
            show = true;
        else
            layouts.push_back(std::atoi(argv[i]));
    }
    if (layouts.empty()) layouts = {0, 3, 4, 6, 11, 12};

    std::vector<fs::path> pictures;
    for (const auto& e : fs::directory_iterator(argv[1]))
        if (e.path().extension() == ".png" && fs::exists(fs::path(e.path()).replace_extension(".txt")))
            pictures.push_back(e.path());
    std::sort(pictures.begin(), pictures.end());

    struct Total {
        int exact = 0, near = 0, lines = 0;
        double ms = 0;
    };
    std::map<int, Total> totals;
    std::printf("%-24s", "picture");
    for (int l : layouts) std::printf("  psm%-2d exact near", l);
    std::printf("\n");
    for (const auto& pic : pictures) {
        std::vector<std::string> expected;
        std::ifstream in(fs::path(pic).replace_extension(".txt"));
        for (std::string line; std::getline(in, line);)
            if (!fold(line).empty()) expected.push_back(fold(line));
        const auto bitmap = Engine::thumbnail(pic.string());
        if (!bitmap) continue;
        std::printf("%-24s", pic.stem().c_str());
        for (int l : layouts) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::string> read;
            if (l == 0) {
                read = Engine::recognizeLines(*bitmap);
            } else {
                for (auto& r : Engine::recognize(*bitmap, static_cast<Engine::Layout>(l))) read.push_back(r.text);
            }
            totals[l].ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            for (auto& r : read) r = fold(r);
            int exact = 0, near = 0;
            for (const auto& want : expected) {
                if (std::find(read.begin(), read.end(), want) != read.end())
                    ++exact, ++near;
                else if (std::any_of(read.begin(), read.end(), [&](const std::string& r) {
                             return distance(r, want) * 10 <= std::max<std::size_t>(want.size(), 10);
                         }))
                    ++near;
            }
            totals[l].exact += exact;
            totals[l].near += near;
            totals[l].lines += int(expected.size());
            std::printf("        %2d/%-2d %2d/%-2d", exact, int(expected.size()), near, int(expected.size()));
            if (show)
                for (const auto& r : read) std::printf("\n    [%s]", r.c_str());
        }
        std::printf("\n");
    }
    std::printf("\n%-8s %8s %8s %12s\n", "layout", "exact", "near", "ms/picture");
    for (int l : layouts) {
        const Total& t = totals[l];
        std::printf("psm %-4d %7.1f%% %7.1f%% %12.0f\n", l, 100.0 * t.exact / std::max(1, t.lines),
                    100.0 * t.near / std::max(1, t.lines), t.ms / std::max<std::size_t>(1, pictures.size()));
    }
}
