#pragma once
// An owned file descriptor: closed when it goes out of scope, moved but never copied, with
// reads and writes that go on after interruptions (EINTR).
#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    // open(2) with O_CLOEXEC added.
    static Result<Fd> open(const std::string& path, int flags, mode_t mode = 0);

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Gives up ownership: the caller closes the descriptor.
    int release();
    // Closes now, telling whether the close reported an error (a write the kernel deferred
    // may fail only here).
    Result<void> close();

    // One read of up to `into.size()` bytes; 0 at the end of the file.
    Result<std::size_t> readSome(std::span<char> into) const;
    // Writes all of `data`.
    Result<void> writeAll(std::string_view data) const;

private:
    int fd_ = -1;
};

// Reads once from a descriptor the caller owns, going on after interruptions.
Result<std::size_t> readSome(int fd, std::span<char> into);
// Writes all of `data` to a descriptor the caller owns, going on after interruptions.
Result<void> writeAll(int fd, std::string_view data);
