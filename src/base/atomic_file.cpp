#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

#include "base/log.h"
#include "base/text.h"

Result<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    auto fd = Fd::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd) return fd.error();
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return lastError(EINVAL);
    if (static_cast<std::uint64_t>(st.st_size) > limit) return lastError(EFBIG);
    // The size may change while it is read: read on to one byte past the limit to tell,
    // growing the buffer only as the file turns out longer than it said.
    std::string buffer;
    std::size_t done = 0;
    for (;;) {
        if (done == buffer.size())
            buffer.resize(std::min(limit + 1,
                                   std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 2 * buffer.size())));
        const auto n = fd->readSome({buffer.data() + done, buffer.size() - done});
        if (!n) return n.error();
        done += *n;
        if (done > limit) return lastError(EFBIG);
        if (*n == 0) {
            buffer.resize(done);
            return buffer;
        }
    }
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

Result<std::string> writeTempBeside(const std::string& path, std::string_view data) {
    std::string tmp = path + ".XXXXXX";
    Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd.valid()) return lastError();
    // Private to the user whatever the file-mode mask: settings, state and the rename log
    // tell of the user's files.
    ::fchmod(fd.get(), 0600);
    Result<void> written = fd.writeAll(data);
    if (written && ::fsync(fd.get()) != 0) written = lastError();
    const Result<void> closed = fd.close();
    if (written && !closed) written = closed;
    if (!written) {
        ::unlink(tmp.c_str());
        return written.error();
    }
    return tmp;
}

Result<void> replaceFileAtomically(const std::string& path, const std::string& data) {
    const auto tmp = writeTempBeside(path, data);
    if (!tmp) return tmp.error();
    if (::rename(tmp->c_str(), path.c_str()) != 0) {
        const std::error_code error = lastError();
        ::unlink(tmp->c_str());
        return error;
    }
    // The rename is in place for every reader; only a flushed folder keeps it through a power cut.
    if (const auto synced = syncDirectory(Engine::parentPath(path)); !synced)
        Log::failure("could not flush the folder of " + path + " to disk", synced.error());
    return {};
}

Result<void> syncDirectory(const std::string& dir) {
    const auto fd = Fd::open(dir.empty() ? std::string("/") : dir, O_RDONLY | O_DIRECTORY | O_NOCTTY);
    if (!fd) return fd.error();
    if (::fsync(fd->get()) != 0) return lastError();
    return {};
}

Result<void> syncFile(const std::string& path) {
    // Write access is not needed for a flush: a log only readable still gets its pages written.
    const auto fd = Fd::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd) return fd.error();
    if (::fdatasync(fd->get()) != 0) return lastError();
    return {};
}
