// The test that keeps unfinished downloads from the content-date readers.
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/content_date.h"

namespace Engine {

bool largelyUnwritten(int fd, std::uint64_t size) {
    if (size < ContentDateLimits::unwrittenFrom) return false;
    // A file of more pieces than this is no preallocated download; the count bounds the walk.
    constexpr int maxPieces = 1024;
    std::uint64_t data = 0;
    off_t at = 0;
    for (int piece = 0; piece < maxPieces; ++piece) {
        const off_t start = ::lseek(fd, at, SEEK_DATA);
        // ENXIO: no data from `at` on. Any other error: the file system cannot tell.
        if (start < 0) return errno == ENXIO && data * 2 < size;
        const off_t end = ::lseek(fd, start, SEEK_HOLE);
        if (end <= start) return false;
        data += static_cast<std::uint64_t>(end - start);
        if (data * 2 >= size) return false;
        at = end;
    }
    return false;
}

}  // namespace Engine
