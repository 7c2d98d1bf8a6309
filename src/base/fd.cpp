#include "base/fd.h"

#include <unistd.h>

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

Result<void> Fd::writeAll(std::string_view data) const { return ::writeAll(fd_, data); }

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
