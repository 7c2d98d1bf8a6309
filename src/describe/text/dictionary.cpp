#include "describe/text/dictionary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text.h"

namespace Engine {
namespace fs = std::filesystem;
namespace {

// The word list of the line test: wamerican-huge's. Measured on titles from Debian's manuals
// and documentation against random letters (bench/wordlist_check.sh), it accepts more real
// titles than the default list (names of people, places and products among them) while
// strings of random letters still fail.
constexpr std::string_view kWordList = "/usr/share/dict/american-english-huge";
// The installed packages, whose names join the word list.
constexpr std::string_view kPackageStatus = "/var/lib/dpkg/status";
// The installed programs, whose names join it too ("gunzip", "egrep").
constexpr std::string_view kPrograms = "/usr/bin";
// The installed documentation, whose capitalised file names join it as well ("HOWTO").
constexpr std::string_view kDocumentation = "/usr/share/doc";
// Pieces of package names shorter than this are no names ("c", "gl", "xz").
constexpr std::size_t kMinNameLetters = 3;

}  // namespace

WordSet loadWords(const std::string& path) {
    WordSet set;
    std::ifstream in(path, std::ios::binary);
    if (!in) return set;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !isValidUtf8(content)) return set;
    set.reserve(content.size() / 9);
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = std::min(content.find('\n', start), content.size());
        const std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        set.insert(lower(line));
    }
    return set;
}

namespace {

// The pieces of a package's or a program's name that are names: cut at every character that
// is not an ASCII letter, of kMinNameLetters letters or more, lower-cased; a library's also
// without its "lib" (`libraries`: a file's name "LIBRARY" is no library).
void addNamePieces(std::string_view name, WordSet& names, bool libraries = true) {
    std::string piece;
    const auto add = [&] {
        if (piece.size() >= kMinNameLetters) {
            if (libraries && piece.starts_with("lib") && piece.size() >= 3 + kMinNameLetters)
                names.insert(piece.substr(3));
            names.insert(piece);
        }
        piece.clear();
    };
    for (const char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            piece += static_cast<char>(c | 0x20);
        else
            add();
    }
    add();
}

}  // namespace

WordSet softwareNames(const std::string& path) {
    WordSet names;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("Package:")) addNamePieces(std::string_view(line).substr(8), names);
    return names;
}

WordSet programNames(const std::string& folder) {
    WordSet names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        addNamePieces(it->path().filename().string(), names);
    return names;
}

WordSet documentationNames(const std::string& docRoot) {
    WordSet names;
    std::error_code error;
    for (fs::directory_iterator package(docRoot, error), end; !error && package != end; package.increment(error)) {
        std::error_code inner;
        for (fs::directory_iterator it(package->path(), inner); !inner && it != end; it.increment(inner)) {
            const std::string name = it->path().filename().string();
            const std::string_view stem = std::string_view(name).substr(0, name.find('.'));
            const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
            const auto lowerCase = [](char c) { return c >= 'a' && c <= 'z'; };
            if (std::count_if(stem.begin(), stem.end(), upper) >= 2 &&
                std::none_of(stem.begin(), stem.end(), lowerCase))
                addNamePieces(stem, names, false);
        }
    }
    return names;
}

const WordSet& words() {
    static const WordSet set = [] {
        WordSet chosen = loadWords(std::string(kWordList));
        if (chosen.empty()) chosen = loadWords("/usr/share/dict/words");
        if (chosen.empty()) return chosen;  // no English list: the dictionary test stays off
        for (const WordSet& names : {softwareNames(std::string(kPackageStatus)), programNames(std::string(kPrograms)),
                                     documentationNames(std::string(kDocumentation))})
            chosen.insert(names.begin(), names.end());
        return chosen;
    }();
    return set;
}

const std::vector<std::string>& sortedWords() {
    static const std::vector<std::string> sorted = [] {
        std::vector<std::string> v(words().begin(), words().end());
        std::sort(v.begin(), v.end());
        return v;
    }();
    return sorted;
}

}  // namespace Engine
