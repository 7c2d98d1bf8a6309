#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit) {
        // The size may change while it is read: read on to one byte past the limit to tell,
        // growing the buffer only as the file turns out longer than it said.
        std::string buffer;
        std::size_t done = 0;
        for (;;) {
            if (done == buffer.size())
                buffer.resize(std::min(
                    limit + 1, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 2 * buffer.size())));
            const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            done += static_cast<std::size_t>(n);
            if (n == 0 || done > limit) {
                if (done <= limit) {
                    buffer.resize(done);
                    text = std::move(buffer);
                }
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

namespace {

// Read during static initialisation, before main() and so before any thread: from the
// process's status where the kernel tells it, else by setting it and setting it back.
const mode_t initialUmask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

}  // namespace

mode_t startUmask() { return initialUmask; }

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> writeTempBeside(const std::string& path, std::string_view data) {
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return std::nullopt;
    // mkstemp makes the file private (0600); give it the usual mode of a user's file.
    ::fchmod(fd, 0666 & ~startUmask());
    int err = 0;
    if (!writeAll(fd, data) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        errno = err;  // the cause, for callers that report it
        return std::nullopt;
    }
    return tmp;
}

bool replaceFileAtomically(const std::string& path, const std::string& data) {
    const auto tmp = writeTempBeside(path, data);
    if (!tmp) return false;
    if (::rename(tmp->c_str(), path.c_str()) != 0) {
        ::unlink(tmp->c_str());
        return false;
    }
    return true;
}
