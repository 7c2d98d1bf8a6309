#pragma once
// The reference check of renaming: does some text file in the tidied folders mention a
// file's name? The text files are walked once, each read, lower-cased and searched for the
// names of all files of a plan at once, and only one file's text is held at a time, however
// much text lies in the folders.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace Engine {

// The text in the form in which names are searched: lower-cased (full Unicode case mapping,
// no locale), then canonically composed (NFC), so canonically equivalent sequences compare
// equal byte for byte.
std::string foldForSearch(std::string_view text);

// The three strings that mention `name`, each folded for search: the name itself; the name
// percent-encoded for a URL path (every byte outside ASCII letters, digits and
// ! $ & ' ( ) * + , - . / : = _ ~ @ written as "%" and two hexadecimal digits), or the name
// itself when it is not valid UTF-8; and the name with every space replaced by "+".
std::array<std::string, 3> searchStrings(std::string_view name);

// Calls `visit` with the path and the folded text of each text file in the tidied folders,
// in walk order, one at a time; `visit` returns false to end the walk early. Each folder of
// `settings.folders` is walked in order, depth first: hidden entries are passed over, and
// so are folders named like a software tree ("node_modules", "Library", "build", ...) or
// ending in ".pvt". A file is read only when it has one of the 18 text extensions, is a
// regular file (through a link, the file it names; a pipe or device is never opened), is
// smaller than 5,000,000 bytes, lies outside the data directory and the rename log, and is
// valid UTF-8; once more than 399,999,999 bytes have been read no further file is read.
// The visitor may take the text (move from it), or swap it for a string of its own whose
// storage the walk then uses for the texts that follow.
using TextVisitor = std::function<bool(const std::string& path, std::string& text)>;
void textFiles(const Settings& settings, const TextVisitor& visit);

// For each path of `paths`, the first text file of textFiles() whose text contains one of
// the search strings of the path's last component, other than the file at that path itself;
// empty when none does. One walk serves all paths: while the calling thread walks, reads and
// folds the texts, a second thread compiles the search and scans them, taking them in walk
// order from a queue that holds about `queueBytes` of text storage at most, an eighth of that
// until the search is compiled (which bounds memory); storage of scanned texts is handed back
// to the walk. While the queue is full the walking thread scans too. The walk ends early once
// every path has a referring file.
std::vector<std::optional<std::string>> referringFiles(const std::vector<std::string>& paths, const Settings& settings,
                                                       std::size_t queueBytes = 4'000'000);

}  // namespace Engine
