#include "engine/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/paths.h"

namespace Engine {
namespace {

thread_local int depth = 0;
thread_local std::uint64_t current = 0;
std::atomic<std::uint64_t> holdings{0};

constexpr auto pollInterval = std::chrono::milliseconds(100);

bool tryFlock(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

DataLock::DataLock(Mode mode, const std::function<void()>& waiting, std::stop_token stop) {
    if (depth > 0) {
        ++depth;
        held_ = true;
        return;
    }
    fd_ = ::open(Paths::appSupport().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0 && !tryFlock(fd_)) {
        // Another holder: poll rather than block, so that a stop request ends the wait.
        bool told = false;
        for (;;) {
            if (mode == Mode::tryOnly || stop.stop_requested()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            if (!told && waiting) waiting();
            told = true;
            std::this_thread::sleep_for(pollInterval);
            if (tryFlock(fd_)) break;
        }
    }
    held_ = true;
    outermost_ = true;
    ++depth;
    current = ++holdings;
}

DataLock::~DataLock() {
    if (!held_) return;
    --depth;
    if (!outermost_) return;
    current = 0;
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor gives the lock up
}

std::uint64_t DataLock::holding() { return current; }

}  // namespace Engine
