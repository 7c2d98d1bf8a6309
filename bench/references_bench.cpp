// The reference check of renaming over a large tree of text files.
//
//   references_bench generate ROOT MEGABYTES   writes a tree of text files under ROOT
//   references_bench patterns N                prints the search strings of the first N names
//   references_bench run ROOT N                times the check of N names over ROOT
//
// bench/references_compare.sh runs all three side by side with grep.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/references.h"

namespace fs = std::filesystem;

namespace {

// The names a sweep would plan to rename: camera numbers, screenshots, downloads, some with
// spaces and letters beyond ASCII.
std::string planName(int i) {
    switch (i % 5) {
        case 0: return "IMG_" + std::to_string(40000 + i) + ".png";
        case 1:
            return "Screenshot 2024-05-" + std::to_string(10 + i % 18) + " at " + std::to_string(i % 24) + "." +
                   std::to_string(10 + i % 50) + "." + std::to_string(i % 60) + " " + std::to_string(i) + ".png";
        case 2: return "Document " + std::to_string(i) + ".docx";
        case 3: return "Caf\u00e9 Men\u00fc " + std::to_string(i) + ".pdf";
        default: return "download (" + std::to_string(i) + ").jpeg";
    }
}

const char* const words[] = {"the",        "budget", "meeting", "notes",  "draft",    "review",
                             "quarterly",  "photo",  "trip",    "see",    "attached", "image",
                             "screenshot", "link",   "file",    "folder", "project",  "plan"};

// Notes as people keep them: prose in Markdown, HTML, JSON and the like, where every fourth
// line mentions a file (an embedded image, a link with %20 for spaces, a plain name) whose
// name looks like those of the plan without being one of them; one file in twenty has
// letters beyond ASCII. Nine files in ten hold 1 to 200 kB, the rest up to 4.9 MB.
int generate(const std::string& root, long megabytes) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::uint64_t target = static_cast<std::uint64_t>(megabytes) * 1000 * 1000;
    const char* const exts[] = {".md", ".txt", ".html", ".json", ".js", ".css", ".xml", ".yaml"};
    std::uint64_t written = 0;
    int files = 0;
    while (written < target) {
        const fs::path dir = fs::path(root) / ("project " + std::to_string(files % 40)) /
                             ("part " + std::to_string(files % 7)) / ("notes " + std::to_string(files % 3));
        fs::create_directories(dir);
        const bool large = files % 10 == 9;
        const double low = large ? 200e3 : 1e3;
        const double high = large ? 4.9e6 : 200e3;
        const auto size = static_cast<std::size_t>(low * std::pow(high / low, unit(random)));
        const bool accented = files % 20 == 0;
        std::string text;
        text.reserve(size + 200);
        for (int line = 0; text.size() < size; ++line) {
            for (int w = 0; w < 12; ++w) {
                text += words[random() % std::size(words)];
                text += ' ';
            }
            if (accented) text += "r\u00e9sum\u00e9 na\u00efve \u00dcBERSICHT ";
            if (line % 4 == 3) {
                const int n = static_cast<int>(random() % 100000);
                switch (n % 3) {
                    case 0: text += "![](IMG_" + std::to_string(100000 + n) + ".PNG)"; break;
                    case 1: text += "[shot](Screenshot%202023-01-01%20at%20" + std::to_string(n) + ".png)"; break;
                    default: text += "Document " + std::to_string(100000 + n) + ".docx"; break;
                }
            }
            text += '\n';
        }
        std::ofstream(dir / ("file " + std::to_string(files) + exts[files % std::size(exts)]), std::ios::binary)
            << text;
        written += text.size();
        ++files;
    }
    std::cout << "wrote " << files << " files, " << written << " bytes under " << root << "\n";
    return 0;
}

int patterns(int n) {
    std::set<std::string> seen;
    for (int i = 0; i < n; ++i)
        for (const auto& s : Engine::searchStrings(planName(i)))
            if (seen.insert(s).second) std::cout << s << "\n";
    return 0;
}

int run(const std::string& root, int n) {
    Settings settings;
    settings.folders = {root};
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back(root + "/" + planName(i));
    const auto start = std::chrono::steady_clock::now();
    const auto found = Engine::referringFiles(paths, settings);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::size_t referenced = 0;
    for (const auto& f : found) referenced += f.has_value();
    std::printf("entries %d, referenced %zu, %.3f s\n", n, referenced, took.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "generate") return generate(args[1], std::stol(args[2]));
    if (args.size() == 2 && args[0] == "patterns") return patterns(std::stoi(args[1]));
    if (args.size() == 3 && args[0] == "run") return run(args[1], std::stoi(args[2]));
    std::cerr << "usage: references_bench generate ROOT MEGABYTES | patterns N | run ROOT N\n";
    return 2;
}
