#pragma once
// An owned file descriptor: closed when it goes out of scope, moved but never copied, with
// reads, writes, flushes, truncation and locks that go on after interruptions (EINTR): the one
// place that retries them. A library that takes over a descriptor gets it through release().
#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // openat(2) of `name` in the folder `dirFd` (which stays the caller's), with O_CLOEXEC added.
    static Result<Fd> openAt(int dirFd, const char* name, int flags, mode_t mode = 0);

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Gives up ownership: the caller closes the descriptor.
    int release();
    // Closes now, telling whether the close reported an error (a write the kernel deferred
    // may fail only here).
    Result<void> close();

    // One read of up to `into.size()` bytes; 0 at the end of the file.
    Result<std::size_t> readSome(std::span<char> into) const;
    // One write of up to `data.size()` bytes; the count written.
    Result<std::size_t> writeSome(std::string_view data) const;
    // Writes all of `data`.
    Result<void> writeAll(std::string_view data) const;
    // One read of up to `into.size()` bytes at `offset`, leaving the file offset alone; 0 at
    // or past the end of the file.
    Result<std::size_t> readAt(std::uint64_t offset, std::span<char> into) const;
    // Writes all of `data` from `offset` on, leaving the file offset alone. EIO when the file
    // takes nothing more.
    Result<void> writeAllAt(std::uint64_t offset, std::string_view data) const;
    // ftruncate(2): the file is `size` bytes long after it.
    Result<void> truncate(std::uint64_t size) const;
    // fsync(2): the file's data and metadata are on disk.
    Result<void> sync() const;
    // fdatasync(2): the file's data, and the metadata needed to read it back, are on disk.
    Result<void> dataSync() const;
    // flock(2) exclusively, waiting while another holder has it.
    Result<void> lock() const;
    // flock(2) exclusively without waiting: EWOULDBLOCK when another holder has it.
    Result<void> tryLock() const;

private:
    int fd_ = -1;
};

// Reads once from a descriptor the caller owns, going on after interruptions.
Result<std::size_t> readSome(int fd, std::span<char> into);
// Writes all of `data` to a descriptor the caller owns, going on after interruptions.
Result<void> writeAll(int fd, std::string_view data);
// Sends all of `data` on the stream socket `fd` the caller owns, never raising SIGPIPE, going
// on after interruptions. EPIPE when the peer is gone, EIO when the socket takes nothing.
Result<void> sendAll(int fd, std::string_view data);
// Waits up to `timeout` for `fd` to have something to read (or its other end to close): true
// when it has, false when the time ran out or a signal came first (the caller looks at its
// clock and waits again).
Result<bool> waitReadable(int fd, std::chrono::milliseconds timeout);
