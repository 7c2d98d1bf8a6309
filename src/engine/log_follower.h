#pragma once
// Reading the rename log again and again, as the one-minute refresh does. A log only grows,
// so the text read before is not parsed again. A log whose size and times are as they were
// (and were already old when it was read, so no later write can hide in the same clock tick)
// is not read at all. A log that grew is hashed up to where the last read ended and compared
// with what it was, and only the rows after that are parsed. A log that was replaced, cut
// short or edited since is read again from its start.
#include <sys/stat.h>
#include <xxhash.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/fd.h"
#include "engine/rename_log.h"

namespace Engine {

class LogFollower {
public:
    enum class Outcome {
        failed,    // missing, unreadable or not a regular file: drop every row
        whole,     // read to the end, which closes a row: the next read goes on from there
        cutShort,  // the last row has no line end (being written, or cut): the next read starts over
    };

    // Reads `chunk` bytes at a time (more when one row is longer).
    explicit LogFollower(std::size_t chunk = std::size_t{256} << 10) : chunk_(chunk) {}

    // Calls `restart` when the rows will be given from the log's first row (the first time,
    // and whenever the log is not the text read before), then `each` with every row after
    // those given by earlier reads, in file order, as readLog would give them.
    Outcome read(const std::string& path, const std::function<void()>& restart,
                 const std::function<void(const LogRowView&)>& each);

    // How many rows since the log's first row could not be read (readLog leaves them out), as
    // of the last read that did not fail. A row still being written at the log's end is not
    // one of them.
    std::size_t unreadable() const { return unreadable_; }

private:
    Outcome readFrom(const Fd& fd, const std::function<void()>& restart, const std::function<void(const LogRowView&)>& each);

    // What the rows given so far were read from: the file and its first `offset_` bytes, the
    // file's state when that read began, and whether that state alone tells it unchanged.
    std::size_t chunk_;
    std::uint64_t offset_ = 0;
    XXH128_hash_t digest_{};
    struct stat seen_ {};
    bool settled_ = false;
    std::size_t unreadable_ = 0;
};

}  // namespace Engine
