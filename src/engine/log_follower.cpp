#include "engine/log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/text.h"
#include "engine/csv_row.h"

namespace Engine {
namespace {

struct FreeState {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

// A file written this recently may be written again within the same tick of the file
// system's clock without its times changing.
constexpr std::int64_t settleNs = 2'000'000'000;

std::int64_t ns(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && ns(a.st_mtim) == ns(b.st_mtim) &&
           ns(a.st_ctim) == ns(b.st_ctim);
}

// read(2) going on after interruptions.
ssize_t readSome(int fd, char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

LogFollower::Outcome LogFollower::read(const std::string& path, const std::function<void()>& restart,
                                       const std::function<void(const LogRowView&)>& each) {
    Outcome outcome = Outcome::failed;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        outcome = readFrom(fd, restart, each);
        ::close(fd);
    }
    if (outcome != Outcome::whole) offset_ = 0;
    return outcome;
}

LogFollower::Outcome LogFollower::readFrom(int fd, const std::function<void()>& restart,
                                           const std::function<void(const LogRowView&)>& each) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Outcome::failed;
    const struct stat before = seen_;
    const bool unchanged = offset_ > 0 && settled_ && sameState(st, before);
    seen_ = st;
    settled_ = ns(now) - std::max(ns(st.st_mtim), ns(st.st_ctim)) > settleNs;
    if (unchanged) return Outcome::whole;
    const std::unique_ptr<XXH3_state_t, FreeState> hash(XXH3_createState());
    if (!hash || XXH3_128bits_reset(hash.get()) == XXH_ERROR) return Outcome::failed;

    // The text passes through a buffer: [0, filled) holds what was read and not yet used,
    // rows start at `start`, and [start, checked) is known to be valid UTF-8. A buffer too
    // small for one row grows.
    std::string buffer(std::max<std::size_t>(chunk_, 1), '\0');
    std::size_t start = 0, filled = 0, checked = 0;

    // The same file, at least as long: hash the text read before and go on after it if it
    // is unchanged. Its rows were given, its header read and its bytes checked then.
    bool resumed = false;
    if (offset_ > 0 && st.st_dev == before.st_dev && st.st_ino == before.st_ino &&
        static_cast<std::uint64_t>(st.st_size) >= offset_) {
        std::uint64_t hashed = 0;
        while (hashed < offset_) {
            const ssize_t n = readSome(fd, buffer.data(), buffer.size());
            if (n < 0) return Outcome::failed;
            if (n == 0) break;
            const auto take =
                static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), offset_ - hashed));
            XXH3_128bits_update(hash.get(), buffer.data(), take);
            hashed += take;
            filled = static_cast<std::size_t>(n) - take;
            std::memmove(buffer.data(), buffer.data() + take, filled);
        }
        resumed = hashed == offset_ && XXH128_isEqual(XXH3_128bits_digest(hash.get()), digest_);
    }
    if (!resumed) {
        if (::lseek(fd, 0, SEEK_SET) != 0) return Outcome::failed;
        XXH3_128bits_reset(hash.get());
        offset_ = 0;
        filled = 0;
        restart();
    }

    bool header = offset_ == 0, atEnd = false;
    char last = resumed ? '\n' : '\0';
    CsvRow row;
    const auto consume = [&] {  // the rows before `start` are done with
        XXH3_128bits_update(hash.get(), buffer.data(), start);
        offset_ += start;
        std::memmove(buffer.data(), buffer.data() + start, filled - start);
        filled -= start;
        checked -= start;
        start = 0;
    };
    while (!atEnd) {
        if (start > 0) consume();
        if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t n = readSome(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) return Outcome::failed;
        atEnd = n == 0;
        filled += static_cast<std::size_t>(n);
        if (filled > 0) last = buffer[filled - 1];

        // Only whole lines are checked, so no character is cut in two; the rows read below
        // end within them (or at the end of the text, checked whole).
        std::size_t upTo = filled;
        if (!atEnd) {
            const auto* lastLine = static_cast<const char*>(::memrchr(buffer.data() + checked, '\n', filled - checked));
            upTo = lastLine ? static_cast<std::size_t>(lastLine - buffer.data()) + 1 : checked;
        }
        if (!isValidUtf8(std::string_view(buffer).substr(checked, upTo - checked))) return Outcome::failed;
        checked = upTo;

        const char* p = buffer.data() + start;
        const char* const end = buffer.data() + filled;
        while (p < end && row.read(p, end, atEnd) == CsvRow::Result::row) {
            if (header) {
                header = false;
            } else if (row.size() >= 5) {
                each(LogRowView{RowStatusView::parse(row[0]), row[1], row[2], row[3], row[4],
                                row.size() > 5 ? row[5] : std::string_view()});
            }
        }
        start = static_cast<std::size_t>(p - buffer.data());
    }
    consume();
    digest_ = XXH3_128bits_digest(hash.get());
    // The file's state tells nothing of text it gained while being read.
    if (offset_ != static_cast<std::uint64_t>(st.st_size)) settled_ = false;
    return offset_ == 0 || last == '\n' ? Outcome::whole : Outcome::cutShort;
}

}  // namespace Engine
