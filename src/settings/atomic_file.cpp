#include "settings/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(buffer).str();
}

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
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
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
