#pragma once
// The English dictionary of the line test (describe/local.h): a word list with the names of
// the software and documentation installed on this computer, which no English list holds
// ("Ghostscript", "gunzip", "HOWTO") yet which a title may name.
#include <string>
#include <vector>

#include "describe/context.h"

namespace Engine {

// The English dictionary: wamerican-huge's list (/usr/share/dict/american-english-huge), else
// /usr/share/dict/words where that one is missing, lower-cased, with the names of the software
// installed on this computer (softwareNames of /var/lib/dpkg/status, programNames of /usr/bin)
// and the capitalised names of its documentation (documentationNames of /usr/share/doc), read
// once per process.
// Empty when neither list can be read or is UTF-8.
const WordSet& words();
// The words of the list at `path` (one a line, empty lines dropped), lower-cased; empty when
// the file cannot be read or is not UTF-8.
WordSet loadWords(const std::string& path);
// The names of the packages a dpkg status file at `path` lists, as words: each package name
// cut at every character that is not a letter, pieces of three or more letters, lower-cased,
// and a library's name without its "lib" ("libjson-c5" gives "libjson" and "json"). Product
// and program names ("Ghostscript", "FFmpeg", "zlib") are in no English word list, yet a
// title that names one is a title. Empty when the file cannot be read.
WordSet softwareNames(const std::string& path);
// The names of the programs in `folder`, as words in the same way ("gunzip", "egrep").
WordSet programNames(const std::string& folder);
// The names written in capitals that the packages' documentation files in the folders of
// `docRoot` carry ("README", "HOWTO", "FAQ", "CODE_OF_CONDUCT.md"), as words in the same way:
// the words computing people write in capitals in a title ("Regular Expression HOWTO") and no
// English word list holds. File names with a lower-case letter before their first dot
// ("changelog.gz", "copyright", "html") are left out.
WordSet documentationNames(const std::string& docRoot);
// words(), sorted.
const std::vector<std::string>& sortedWords();

}  // namespace Engine
