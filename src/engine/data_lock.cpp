#include "engine/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/fd.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/result.h"

namespace Engine {
namespace {

thread_local int depth = 0;
thread_local std::uint64_t current = 0;
std::atomic<std::uint64_t> holdings{0};

constexpr auto pollInterval = std::chrono::milliseconds(100);

bool heldByAnother(const Result<void>& locked) { return locked.error() == std::errc::operation_would_block; }

}  // namespace

DataLock::DataLock(Mode mode, const std::function<void()>& waiting, std::stop_token stop) {
    if (depth > 0) {
        ++depth;
        held_ = true;
        return;
    }
    const std::string dir = Paths::appSupport();
    auto opened = Fd::open(dir, O_RDONLY | O_DIRECTORY | O_NOCTTY);
    if (opened) {
        auto locked = opened->tryLock();
        // Another holder: poll rather than block, so that a stop request ends the wait.
        for (bool told = false; heldByAnother(locked); told = true) {
            if (mode == Mode::tryOnly || stop.stop_requested()) return;
            if (!told && waiting) waiting();
            std::this_thread::sleep_for(pollInterval);
            locked = opened->tryLock();
        }
        // A folder that takes no lock (ENOLCK) cannot be shared either: waiting would never end.
        if (!locked) Log::failure("could not lock the data folder " + dir, locked.error());
        fd_ = std::move(*opened);
    } else if (opened.error() != std::errc::no_such_file_or_directory) {
        Log::failure("could not open the data folder " + dir + " to lock it", opened.error());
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
    fd_ = Fd();  // closing the last descriptor gives the lock up
}

std::uint64_t DataLock::holding() { return current; }

}  // namespace Engine
