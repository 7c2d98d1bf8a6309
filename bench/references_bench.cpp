// The reference check of renaming over a large tree of text files.
//
//   references_bench generate ROOT MEGABYTES   writes a tree of text files under ROOT
//   references_bench patterns N                prints the search strings of the first N names
//   references_bench run ROOT N                times the check of N names over ROOT
//   references_bench matcher ROOT N [ROUNDS]   times the search alone, on one thread: building
//                                              it for N names, then scanning every text of
//                                              ROOT (read into memory first) once per round
//
// bench/references_compare.sh runs all three side by side with grep.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/reference_matcher.h"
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

int matcher(const std::string& root, int n, int rounds) {
    Settings settings;
    settings.folders = {root};
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    Engine::searchableTexts(settings, [&](const std::string&, Engine::TextBuffer& text) {
        texts.emplace_back(text.view());
        bytes += text.size();
        return true;
    });
    // The strings as the reference check makes them: each distinct one once, and each name's.
    std::vector<std::string> strings;
    std::vector<std::vector<unsigned>> forms;
    std::map<std::string, unsigned> index;
    for (int i = 0; i < n; ++i) {
        std::vector<unsigned> group;
        for (auto& s : Engine::searchStrings(planName(i))) {
            auto [it, fresh] = index.try_emplace(s, static_cast<unsigned>(strings.size()));
            if (fresh) strings.push_back(s);
            if (std::find(group.begin(), group.end(), it->second) == group.end()) group.push_back(it->second);
        }
        forms.push_back(std::move(group));
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const Engine::ReferenceMatcher search(strings, forms);
    const std::chrono::duration<double> built = Clock::now() - start;
    Engine::ReferenceMatcher::Scratch scratch(search);
    std::vector<double> scans;
    std::size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto from = Clock::now();
        found = 0;
        for (const auto& text : texts) found += search.scan(text, scratch).size();
        scans.push_back(std::chrono::duration<double>(Clock::now() - from).count());
    }
    std::sort(scans.begin(), scans.end());
    std::printf(
        "names %d, strings %zu, texts %zu (%zu bytes), found %zu; build %.1f ms, scan median %.1f ms (min %.1f)\n", n,
        strings.size(), texts.size(), bytes, found, built.count() * 1e3, scans[scans.size() / 2] * 1e3,
        scans.front() * 1e3);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "generate") return generate(args[1], std::stol(args[2]));
    if (args.size() == 2 && args[0] == "patterns") return patterns(std::stoi(args[1]));
    if (args.size() == 3 && args[0] == "run") return run(args[1], std::stoi(args[2]));
    if ((args.size() == 3 || args.size() == 4) && args[0] == "matcher")
        return matcher(args[1], std::stoi(args[2]), args.size() == 4 ? std::stoi(args[3]) : 5);
    std::cerr
        << "usage: references_bench generate ROOT MEGABYTES | patterns N | run ROOT N | matcher ROOT N [ROUNDS]\n";
    return 2;
}
