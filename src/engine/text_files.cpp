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

#include "base/paths.h"
#include "base/text.h"
#include "engine/references.h"
#include "engine/scan.h"
#include "engine/walk.h"

namespace Engine {
namespace {

constexpr std::uint64_t tooLarge = 5'000'000;        // files this size or larger are never read
constexpr std::uint64_t readingLimit = 399'999'999;  // no file is read once the total passes this

// Eight bytes at a time: the text is read once per file, and most text is ASCII.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

std::uint64_t load(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

bool isAscii(std::string_view s) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) any |= load(s.data() + i);
    for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
    return (any & highBits) == 0;
}

// Lower-cases ASCII text in place. Every byte is below 0x80, so adding to a byte never
// carries into the next one.
void asciiLowerInPlace(std::string& s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w = load(s.data() + i);
        const std::uint64_t aboveZ = w + ones * (0x7f - 'Z');
        const std::uint64_t fromA = w + ones * (0x80 - 'A');
        w |= ((fromA ^ aboveZ) & highBits) >> 2;
        std::memcpy(s.data() + i, &w, sizeof w);
    }
    for (; i < s.size(); ++i)
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    asciiLowerInPlace(out);
    return out;
}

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
    Reader(const TextVisitor& visit, std::string dataDir, std::string logPath)
        : visit_(visit), dataDir_(std::move(dataDir)), logPath_(std::move(logPath)) {}

    bool stopped() const { return stopped_; }

    // Reads and hands over one walked entry that is not a folder, if it is a text file to read.
    void file(const std::string& path, std::string_view name) {
        const std::string extension = ext(name);
        if (extension.empty() || !textExtensions().count(isAscii(extension) ? asciiLower(extension) : lower(extension)))
            return;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // a pipe is never opened
        if (static_cast<std::uint64_t>(st.st_size) >= tooLarge) return;
        if (excluded(path)) return;
        if (total_ > readingLimit) return;
        if (!read(path)) return;
        if (isAscii(buffer_)) {
            total_ += buffer_.size();
            asciiLowerInPlace(buffer_);
            if (!visit_(path, buffer_)) stopped_ = true;
            return;
        }
        if (!isValidUtf8(buffer_)) return;
        total_ += buffer_.size();
        std::string folded = composed(unicodeLower(buffer_));
        if (!visit_(path, folded)) stopped_ = true;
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
    // than the limit. Opening never blocks, so a pipe swapped in after the type check does
    // not stall the walk. The buffer's storage is used again for the next file (the visitor
    // may give back another string's), so the text of a tree is not read into fresh memory
    // file by file; storage much larger than the file is let go.
    bool read(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return false;
        bool ok = false;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) < tooLarge) {
            const std::size_t wanted = static_cast<std::size_t>(st.st_size) + 1;
            // Only bytes beyond the buffer's present size are filled before being read over,
            // and storage too small is replaced without copying what it held.
            if (buffer_.capacity() > 4 * wanted + 1'000'000) std::string().swap(buffer_);
            if (buffer_.capacity() < wanted) buffer_.clear();
            buffer_.resize(wanted);
            std::size_t got = 0;
            bool failed = false;
            for (;;) {
                if (got == buffer_.size()) {
                    if (buffer_.size() >= tooLarge) break;  // grew past the limit while being read
                    buffer_.resize(std::min<std::size_t>(buffer_.size() * 2, tooLarge));
                }
                const ssize_t n = ::read(fd, buffer_.data() + got, buffer_.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) failed = true;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            if (!failed && got < tooLarge) {
                buffer_.resize(got);
                ok = true;
            }
        }
        ::close(fd);
        return ok;
    }

    const TextVisitor& visit_;
    const std::string dataDir_;
    const std::string logPath_;
    std::uint64_t total_ = 0;
    bool stopped_ = false;
    std::string buffer_;
};

}  // namespace

std::string foldForSearch(std::string_view text) {
    if (isAscii(text)) return asciiLower(text);
    return composed(unicodeLower(text));
}

void textFiles(const Settings& settings, const TextVisitor& visit) {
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

}  // namespace Engine
