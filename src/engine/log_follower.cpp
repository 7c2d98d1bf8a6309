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

}  // namespace

LogFollower::Outcome LogFollower::read(const std::string& path, const std::function<void()>& restart,
                                       const std::function<void(const LogRowView&)>& each) {
    Outcome outcome = Outcome::failed;
    if (const auto fd = Fd::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK)) outcome = readFrom(*fd, restart, each);
    if (outcome != Outcome::whole) offset_ = 0;
    return outcome;
}

LogFollower::Outcome LogFollower::readFrom(const Fd& fd, const std::function<void()>& restart,
                                           const std::function<void(const LogRowView&)>& each) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Outcome::failed;
    const struct stat before = seen_;
    const bool unchanged = offset_ > 0 && settled_ && sameState(st, before);
    seen_ = st;
    settled_ = ns(now) - std::max(ns(st.st_mtim), ns(st.st_ctim)) > settleNs;
    if (unchanged) return Outcome::whole;
    const std::unique_ptr<XXH3_state_t, FreeState> hash(XXH3_createState());
    if (!hash || XXH3_128bits_reset(hash.get()) == XXH_ERROR) return Outcome::failed;

    // The text passes through a buffer: [0, filled) holds what was read and not yet used, and
    // rows start at `start`. A buffer too small for one row grows.
    std::string buffer(std::max<std::size_t>(chunk_, 1), '\0');
    std::size_t start = 0, filled = 0;

    // The same file, at least as long: hash the text read before and go on after it if it
    // is unchanged. Its rows were given, its header read and its bytes checked then.
    bool resumed = false;
    if (offset_ > 0 && st.st_dev == before.st_dev && st.st_ino == before.st_ino &&
        static_cast<std::uint64_t>(st.st_size) >= offset_) {
        std::uint64_t hashed = 0;
        while (hashed < offset_) {
            const auto n = fd.readSome(buffer);
            if (!n) return Outcome::failed;
            if (*n == 0) break;
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(*n, offset_ - hashed));
            XXH3_128bits_update(hash.get(), buffer.data(), take);
            hashed += take;
            filled = *n - take;
            std::memmove(buffer.data(), buffer.data() + take, filled);
        }
        resumed = hashed == offset_ && XXH128_isEqual(XXH3_128bits_digest(hash.get()), digest_);
    }
    if (!resumed) {
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) return Outcome::failed;
        XXH3_128bits_reset(hash.get());
        offset_ = 0;
        unreadable_ = 0;
        filled = 0;
        restart();
    }

    bool header = offset_ == 0, atEnd = false, cut = false;
    char last = resumed ? '\n' : '\0';
    CsvRow row;
    const auto consume = [&] {  // the rows before `start` are done with
        XXH3_128bits_update(hash.get(), buffer.data(), start);
        offset_ += start;
        std::memmove(buffer.data(), buffer.data() + start, filled - start);
        filled -= start;
        start = 0;
    };
    while (!atEnd) {
        if (start > 0) consume();
        if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
        const auto n = fd.readSome(std::span(buffer).subspan(filled));
        if (!n) return Outcome::failed;
        atEnd = *n == 0;
        filled += *n;
        if (filled > 0) last = buffer[filled - 1];

        // A row is read from its bytes; only then is it known to be text. One that is not
        // valid UTF-8, or has too few fields, is one row that cannot be read: the rows after
        // it read as always. The last row of a text without a final line end may still be
        // being written: it is not counted (the next read starts over and sees it whole).
        const char* p = buffer.data() + start;
        const char* const end = buffer.data() + filled;
        while (p < end) {
            const char* const from = p;
            auto got = row.read(p, end, false);
            const bool unfinished = got == CsvRow::Result::needMore;
            if (unfinished) {
                if (!atEnd) break;
                got = row.read(p, end, true);
                cut = true;
            }
            if (got != CsvRow::Result::row) break;
            if (header) {
                header = false;
                continue;
            }
            const bool blank = row.size() == 1 && row[0].empty();
            const bool readable =
                row.size() >= 5 && isValidUtf8(std::string_view(from, static_cast<std::size_t>(p - from)));
            if (readable)
                each(LogRowView{RowStatusView::parse(row[0]), row[1], row[2], row[3], row[4],
                                row.size() > 5 ? row[5] : std::string_view()});
            else if (!blank && !unfinished)
                ++unreadable_;
        }
        start = static_cast<std::size_t>(p - buffer.data());
    }
    consume();
    digest_ = XXH3_128bits_digest(hash.get());
    // The file's state tells nothing of text it gained while being read.
    if (offset_ != static_cast<std::uint64_t>(st.st_size)) settled_ = false;
    return offset_ == 0 || (last == '\n' && !cut) ? Outcome::whole : Outcome::cutShort;
}

}  // namespace Engine
