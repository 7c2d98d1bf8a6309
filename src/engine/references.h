#pragma once
// The reference check of renaming: does some text file in the tidied folders mention a
// file's name? The text files are walked once, each read, lower-cased and searched for the
// names of all files of a plan at once, and only one file's text is held at a time, however
// much text lies in the folders.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The storage of one text. It grows without filling the bytes it adds, and keeps its storage
// from one text to the next, so reading a tree of text costs no fresh memory file by file.
class TextBuffer {
public:
    TextBuffer() = default;
    // A buffer moved from is left empty, without storage.
    TextBuffer(TextBuffer&& other) noexcept
        : data_(std::move(other.data_)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    char* data() { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Sets the size to `n`, keeping the first bytes up to the old size; the bytes added are
    // left unset, to be written over.
    void resize(std::size_t n);
    void assign(std::string_view text);
    // Lets the storage go.
    void release();

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The walk of textFiles() with the texts folded only as far as a search that ignores the
// letter case of ASCII letters needs: a text of ASCII characters only comes as read, letter
// case and all; any other text as foldForSearch() gives it (which leaves no capital ASCII
// letter). The visitor may swap `text` for a buffer of its own, whose storage the walk then
// reads the texts that follow into.
using TextBufferVisitor = std::function<bool(const std::string& path, TextBuffer& text)>;
void searchableTexts(const Settings& settings, const TextBufferVisitor& visit);

// For each path of `paths`, the first text file of textFiles() whose text contains one of
// the search strings of the path's last component, other than the file at that path itself;
// empty when none does. One walk serves all paths: while the calling thread walks, reads and
// folds the texts, a second thread makes the search strings, compiles the search and scans
// the texts, taking them in walk order from a queue that holds about `queueBytes` of text
// storage at most (which bounds memory); storage of scanned texts is handed back to the
// walk. The walk starts at once, reading ahead while the search is compiled. While the queue
// is full the walking thread scans too. The walk ends early once every path has a referring
// file.
std::vector<std::optional<std::string>> referringFiles(const std::vector<std::string>& paths, const Settings& settings,
                                                       std::size_t queueBytes = 16'000'000);

}  // namespace Engine
