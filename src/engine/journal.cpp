#include "engine/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/paths.h"
#include "engine/data_lock.h"
#include "engine/move.h"

namespace Engine {
namespace {

// Opens the journal and takes its lock. Makes sure the lock is on the file that is still
// under the journal's name (another process may have removed it meanwhile). -1 when there
// is no journal (and `create` is false) or, with `wait` false, another process holds it.
int lockJournal(bool create, bool wait) {
    const std::string path = journalPath();
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) return -1;
        int rc;
        do rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
        while (rc != 0 && errno == EINTR);
        struct stat held {
        }, named{};
        if (rc == 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino && S_ISREG(held.st_mode))
            return fd;
        ::close(fd);
        if (rc != 0) return -1;
    }
}

std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
    return text;
}

bool writeAllAt(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the row a dead process left pending, if its move happened and is not recorded.
// The journal is two CSV rows: the log's path, then the row. Returns 0 when nothing is left
// pending, else the errno value of the failed write of the row.
int resolveContent(int fd, const Settings& settings) {
    const auto rows = parseCSV(readAll(fd));
    if (rows.size() != 2 || rows[0].size() != 1 || rows[1].size() != 6) return 0;  // cut short before any move
    const auto& f = rows[1];
    const LogRow row{RowStatus::parse(f[0]), f[1], f[2], f[3], f[4], f[5]};
    if (!exists(row.newPath) || exists(row.oldPath)) return 0;
    Settings target = settings;
    if (!rows[0][0].empty()) target.logPath = rows[0][0];
    if (logEndsWith(row, target)) return 0;
    return appendLogReporting({row}, target).error().value();
}

}  // namespace

std::string journalPath() { return Paths::join(Paths::appSupport(), "Pending rename.csv"); }

void resolveJournal(const Settings& settings) {
    // Whoever holds the data directory is sweeping or undoing and resolves the journal itself.
    const DataLock lock(DataLock::Mode::tryOnly);
    if (!lock.held()) return;
    const int fd = lockJournal(false, false);
    if (fd < 0) return;
    if (resolveContent(fd, settings) == 0) ::unlink(journalPath().c_str());
    ::close(fd);
}

MoveJournal::MoveJournal(const Settings& settings) : fd_(lockJournal(true, true)) {
    if (fd_ < 0) {
        err_ = errno;
        return;
    }
    if (const int err = resolveContent(fd_, settings); err != 0)
        keep(err);  // a dead process's move is still unrecorded: it stays, and nothing moves
    else
        clear();
}

MoveJournal::~MoveJournal() {
    if (fd_ < 0) return;
    if (!held_) ::unlink(journalPath().c_str());
    ::close(fd_);
}

int MoveJournal::record(const LogRow& row, const std::string& logPath) {
    if (fd_ < 0 || err_ != 0) return err_ != 0 ? err_ : EBADF;
    std::string text = csvQuote(logPath) + "\n";
    text += csvQuote(row.status.text());
    for (const std::string* f : {&row.oldPath, &row.newPath, &row.oldName, &row.newName, &row.runDate}) {
        text += ',';
        text += csvQuote(*f);
    }
    text += "\n";
    if (::ftruncate(fd_, 0) == 0 && writeAllAt(fd_, text) && ::fdatasync(fd_) == 0) return 0;
    const int err = errno;
    clear();  // a part of a row, before any move: nothing to keep
    return err;
}

void MoveJournal::clear() {
    if (fd_ >= 0) (void)::ftruncate(fd_, 0);
}

void MoveJournal::keep(int err) {
    held_ = true;
    err_ = err;
}

}  // namespace Engine
