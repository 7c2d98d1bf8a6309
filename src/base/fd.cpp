#include "base/fd.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// Runs `call` (a system call returning 0 or -1) again while a signal interrupts it.
template <typename Call>
Result<void> retried(const Call& call) {
    for (;;) {
        if (call() == 0) return {};
        if (errno != EINTR) return lastError();
    }
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() { (void)close(); }

Result<Fd> Fd::open(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return lastError();
    return Fd(fd);
}

Result<Fd> Fd::openAt(int dirFd, const char* name, int flags, mode_t mode) {
    const int fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
    if (fd < 0) return lastError();
    return Fd(fd);
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

Result<void> Fd::close() {
    if (fd_ < 0) return {};
    // Linux releases the descriptor even when close reports an error (EINTR included), so it
    // is never closed twice.
    const int rc = ::close(release());
    if (rc != 0) return lastError();
    return {};
}

Result<std::size_t> Fd::readSome(std::span<char> into) const { return ::readSome(fd_, into); }

Result<std::size_t> Fd::writeSome(std::string_view data) const {
    for (;;) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return lastError();
    }
}

Result<void> Fd::writeAll(std::string_view data) const { return ::writeAll(fd_, data); }

Result<std::size_t> Fd::readAt(std::uint64_t offset, std::span<char> into) const {
    for (;;) {
        const ssize_t n = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return lastError();
    }
}

Result<void> Fd::writeAllAt(std::uint64_t offset, std::string_view data) const {
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) return lastError(EIO);
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

Result<void> Fd::truncate(std::uint64_t size) const {
    return retried([&] { return ::ftruncate(fd_, static_cast<off_t>(size)); });
}

Result<void> Fd::sync() const {
    return retried([&] { return ::fsync(fd_); });
}

Result<void> Fd::dataSync() const {
    return retried([&] { return ::fdatasync(fd_); });
}

Result<void> Fd::lock() const {
    return retried([&] { return ::flock(fd_, LOCK_EX); });
}

Result<void> Fd::tryLock() const {
    return retried([&] { return ::flock(fd_, LOCK_EX | LOCK_NB); });
}

Result<std::size_t> readSome(int fd, std::span<char> into) {
    for (;;) {
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return lastError();
    }
}

Result<void> writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) return lastError(EIO);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<bool> waitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX)));
    if (ready < 0) {
        if (errno == EINTR) return false;
        return lastError();
    }
    return ready > 0;
}
