// The walk over the text files of the tidied folders, and the folding of their text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/ucasemap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include "base/fd.h"
#include "base/paths.h"
#include "base/text.h"
#include "engine/references.h"
#include "engine/scan.h"
#include "engine/walk.h"

namespace Engine {
namespace {

constexpr std::uint64_t tooLarge = 5'000'000;        // files this size or larger are never read
constexpr std::uint64_t readingLimit = 399'999'999;  // no file is read once the total passes this

std::string unicodeLower(std::string_view s) {
    thread_local std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(ucasemap_open("", 0, &status), ucasemap_close);
    }();
    if (!map) return lower(s);
    std::string out(s.size() + s.size() / 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                               static_cast<int32_t>(s.size()), &status);
        if (U_SUCCESS(status)) {
            out.resize(static_cast<std::size_t>(n));
            return out;
        }
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        out.assign(static_cast<std::size_t>(n), '\0');
    }
    return lower(s);
}

std::string composed(std::string s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfcForm = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return s;
    if (nfcForm->isNormalizedUTF8(s, status) && U_SUCCESS(status)) return s;
    status = U_ZERO_ERROR;
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    nfcForm->normalizeUTF8(0, s, sink, nullptr, status);
    return U_SUCCESS(status) ? out : s;
}

const std::unordered_set<std::string_view>& textExtensions() {
    static const std::unordered_set<std::string_view> set = {
        "html", "htm", "css", "js",  "jsx",  "ts",    "tsx",    "md",  "json",
        "txt",  "xml", "svg", "yml", "yaml", "plist", "webloc", "url", "tex",
    };
    return set;
}

// Folders that are never entered: the software trees the scan leaves out by name, and
// folders whose name ends with ".pvt" (letter case counting). Other folders the scan leaves
// out (excluded ones, other endings) are searched.
bool prunedFolder(std::string_view name) {
    return skipDirNames().count(name) > 0 || (name.size() >= 4 && name.substr(name.size() - 4) == ".pvt");
}

class Reader {
public:
    Reader(const TextBufferVisitor& visit, std::string dataDir, std::string logPath)
        : visit_(visit), dataDir_(std::move(dataDir)), logPath_(std::move(logPath)) {}

    bool stopped() const { return stopped_; }

    // Reads and hands over one walked entry that is not a folder, if it is a text file to read.
    void file(const std::string& path, std::string_view name) {
        const std::string extension = ext(name);
        if (extension.empty() || !textExtensions().count(lower(extension))) return;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // a pipe is never opened
        if (static_cast<std::uint64_t>(st.st_size) >= tooLarge) return;
        if (excluded(path)) return;
        if (total_ > readingLimit) return;
        bool ascii = false;
        if (!read(path, ascii)) return;
        // ASCII text is searched without regard to letter case, so it is handed over as read.
        if (!ascii) {
            if (!isValidUtf8(buffer_.view())) return;
            const std::size_t size = buffer_.size();
            buffer_.assign(composed(unicodeLower(buffer_.view())));
            total_ += size;
        } else {
            total_ += buffer_.size();
        }
        if (!visit_(path, buffer_)) stopped_ = true;
    }

private:
    // A path that begins with the data directory or the log's path (an empty one begins
    // no path).
    bool excluded(const std::string& path) const {
        const auto startsWith = [&](const std::string& prefix) {
            return !prefix.empty() && path.compare(0, prefix.size(), prefix) == 0;
        };
        return startsWith(dataDir_) || startsWith(logPath_);
    }

    // Reads the whole content of the regular file at `path` into buffer_, when it is smaller
    // than the limit, and tells whether it is all ASCII. Opening never blocks, so a pipe
    // swapped in after the type check does not stall the walk. The text is read a piece at a
    // time and each piece looked at for ASCII while it is still in the processor's cache.
    bool read(const std::string& path, bool& ascii) {
        const auto fd = Fd::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (!fd) return false;
        bool ok = false;
        struct stat st {};
        if (::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) < tooLarge) {
            const std::size_t wanted = static_cast<std::size_t>(st.st_size) + 1;
            storageFor(wanted);
            buffer_.resize(wanted);
            std::size_t got = 0;
            bool failed = false;
            bool asciiSoFar = true;
            for (;;) {
                if (got == buffer_.size()) {
                    if (buffer_.size() >= tooLarge) break;  // grew past the limit while being read
                    buffer_.resize(std::min<std::size_t>(buffer_.size() * 2, tooLarge));
                }
                const auto n = fd->readSome({buffer_.data() + got, std::min(buffer_.size() - got, piece)});
                if (!n) failed = true;
                if (!n || *n == 0) break;
                asciiSoFar = asciiSoFar && isAscii({buffer_.data() + got, *n});
                got += *n;
            }
            if (!failed && got < tooLarge) {
                buffer_.resize(got);
                ascii = asciiSoFar;
                ok = true;
            }
        }
        return ok;
    }

    // Makes buffer_ empty, with storage for `wanted` bytes where that is at hand. Storage much
    // larger than the text is put aside (the larger of two such kept) rather than let go, and
    // taken back for a text that needs it, so a walk that meets large and small texts in turn
    // does not take fresh memory for each large one.
    void storageFor(std::size_t wanted) {
        buffer_.resize(0);
        if (buffer_.capacity() > 4 * wanted + 1'000'000) {
            if (reserve_.capacity() < buffer_.capacity()) std::swap(buffer_, reserve_);
            buffer_.resize(0);
            if (buffer_.capacity() > 4 * wanted + 1'000'000) buffer_.release();
        }
        if (buffer_.capacity() < wanted && reserve_.capacity() >= wanted) std::swap(buffer_, reserve_);
    }

    static constexpr std::size_t piece = 256 * 1024;

    const TextBufferVisitor& visit_;
    const std::string dataDir_;
    const std::string logPath_;
    std::uint64_t total_ = 0;
    bool stopped_ = false;
    TextBuffer buffer_;
    TextBuffer reserve_;
};

}  // namespace

std::string foldForSearch(std::string_view text) {
    if (isAscii(text)) return asciiLower(text);
    return composed(unicodeLower(text));
}

void TextBuffer::resize(std::size_t n) {
    if (n > capacity_) {
        // Not value-initialised: the bytes are written before they are read.
        std::unique_ptr<char[]> grown(new char[n]);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = n;
    }
    size_ = n;
}

void TextBuffer::assign(std::string_view text) {
    resize(0);
    resize(text.size());
    if (!text.empty()) std::memcpy(data_.get(), text.data(), text.size());
}

void TextBuffer::release() {
    data_.reset();
    size_ = capacity_ = 0;
}

void searchableTexts(const Settings& settings, const TextBufferVisitor& visit) {
    Reader reader(visit, Paths::appSupport(), settings.logURL());
    for (const auto& root : settings.folders) {
        if (reader.stopped()) break;
        walk(root, [&](WalkEntry& entry) {
            if (reader.stopped()) return false;  // lists what is left of the open folders, enters none
            if (entry.kind() == EntryKind::directory) return !prunedFolder(entry.name());
            reader.file(std::string(entry.path()), entry.name());
            return false;
        });
    }
}

void textFiles(const Settings& settings, const TextVisitor& visit) {
    std::string text;
    searchableTexts(settings, [&](const std::string& path, TextBuffer& buffer) {
        text.assign(buffer.view());
        if (isAscii(text)) asciiLowerInPlace(text);  // other texts come folded already
        return visit(path, text);
    });
}

}  // namespace Engine
