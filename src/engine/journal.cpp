#include "engine/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fd.h"
#include "base/log.h"
#include "base/paths.h"
#include "engine/data_lock.h"
#include "engine/move.h"

namespace Engine {
namespace {

// Opens the journal and takes its lock. Makes sure the lock is on the file that is still
// under the journal's name (another process may have removed it meanwhile). The error is
// ENOENT when there is no journal (and `create` is false), EWOULDBLOCK when, with `wait`
// false, another process holds it.
Result<Fd> lockJournal(bool create, bool wait) {
    const std::string path = journalPath();
    for (;;) {
        auto fd = Fd::open(path, O_RDWR | O_NOCTTY | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (!fd) return fd;
        int rc;
        do rc = ::flock(fd->get(), LOCK_EX | (wait ? 0 : LOCK_NB));
        while (rc != 0 && errno == EINTR);
        if (rc != 0) return lastError();
        struct stat held {
        }, named{};
        if (::fstat(fd->get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino && S_ISREG(held.st_mode))
            return fd;
    }
}

Result<std::string> readAll(int fd) {
    std::string text;
    char buf[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
}

// Writes all of `data` from the start of the file, going on after interruptions.
Result<void> writeAllAt(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Records the move of `row` that a dead process left pending, as the file now at its new
// path shows it: "renamed" with its record line when that file is `moved`, else "CHECK".
Result<void> recordPending(const LogRow& row, const std::optional<FileIdentity>& moved, const Settings& target) {
    if (logEndsWith(row, target)) {  // the row was written, perhaps not its record line
        const auto day = renamedOn(row.runDate);
        if (std::none_of(day.begin(), day.end(), [&](const RenameRecord& r) {
                return r.oldPath == row.oldPath && r.newPath == row.newPath && moved && r.identity == *moved;
            }))
            recordRenamed(row.runDate, row.oldPath, row.newPath, moved);
        return {};
    }
    const auto now = fileIdentity(row.newPath);
    const bool same = moved && now && moved->matches(*now);
    LogRow written = row;
    if (!same) written.status = RowStatus::check();
    if (!same && logEndsWith(written, target)) return {};
    auto appended = appendLogReporting({written}, target);
    if (!appended)
        Log::failure("could not record the rename of " + row.oldPath + " in " + target.logURL() + ", kept pending",
                     appended.error());
    else if (same)
        recordRenamed(row.runDate, row.oldPath, row.newPath, moved);
    return appended;
}

// Writes the row a dead process left pending, if its move happened and is not recorded.
// The journal is two CSV rows: the log's path, then the row with the moved file's identity
// as a seventh field. Succeeds when nothing is left pending; the error is the failed read's
// of the journal or write's of the row.
Result<void> resolveContent(int fd, const Settings& settings) {
    const auto text = readAll(fd);
    if (!text) {
        Log::failure("could not read the journal " + journalPath() + ", kept", text.error());
        return text.error();
    }
    const auto rows = parseCSV(*text);
    // Cut short before any move: a row of fewer fields, or an identity cut in the middle. (A
    // row of six fields was written by an earlier version, without the identity.)
    if (rows.size() != 2 || rows[0].size() != 1 || (rows[1].size() != 6 && rows[1].size() != 7)) return {};
    const auto& f = rows[1];
    const LogRow row{RowStatus::parse(f[0]), f[1], f[2], f[3], f[4], f[5]};
    const std::optional<FileIdentity> moved = f.size() == 7 ? FileIdentity::parse(f[6]) : std::nullopt;
    if (f.size() == 7 && (!text->ends_with('\n') || (!f[6].empty() && !moved))) return {};
    if (!exists(row.newPath) || exists(row.oldPath)) return {};
    Settings target = settings;
    if (!rows[0][0].empty()) target.logPath = rows[0][0];
    return recordPending(row, moved, target);
}

// Removes the journal's file; its lock goes with the last descriptor.
void removeJournal() {
    if (::unlink(journalPath().c_str()) == 0 || errno == ENOENT) return;
    const auto error = lastError();
    Log::failure("could not remove the journal " + journalPath(), error);
}

}  // namespace

std::string journalPath() { return Paths::join(Paths::appSupport(), "Pending rename.csv"); }

void resolveJournal(const Settings& settings) {
    // Whoever holds the data directory is sweeping or undoing and resolves the journal itself.
    const DataLock lock(DataLock::Mode::tryOnly);
    if (!lock.held()) return;
    const auto fd = lockJournal(false, false);
    if (!fd) {
        // No journal, or its owner is alive and resolves it itself.
        if (fd.error() != std::errc::no_such_file_or_directory && fd.error() != std::errc::operation_would_block)
            Log::failure("could not open the journal " + journalPath(), fd.error());
        return;
    }
    if (resolveContent(fd->get(), settings)) removeJournal();
}

MoveJournal::MoveJournal(const Settings& settings) {
    auto fd = lockJournal(true, true);
    if (!fd) {
        err_ = fd.error();  // every move's row tells it
        return;
    }
    fd_ = std::move(*fd);
    if (const auto resolved = resolveContent(fd_.get(), settings); !resolved)
        keep(resolved.error());  // a dead process's move is still unrecorded: it stays, and nothing moves
    else
        clear();
}

MoveJournal::~MoveJournal() {
    if (fd_.valid() && !held_) removeJournal();
}

Result<void> MoveJournal::record(const LogRow& row, const std::string& logPath,
                                 const std::optional<FileIdentity>& identity) {
    if (err_) return err_;
    if (!fd_.valid()) return lastError(EBADF);
    std::string text = csvQuote(logPath) + "\n";
    text += csvQuote(row.status.text());
    for (const std::string* f : {&row.oldPath, &row.newPath, &row.oldName, &row.newName, &row.runDate}) {
        text += ',';
        text += csvQuote(*f);
    }
    text += ',';
    if (identity) text += csvQuote(identity->text());
    text += "\n";
    Result<void> written = ::ftruncate(fd_.get(), 0) == 0 ? writeAllAt(fd_.get(), text) : lastError();
    if (written && ::fdatasync(fd_.get()) != 0) written = lastError();
    if (!written) clear();  // a part of a row, before any move: nothing to keep
    return written;
}

void MoveJournal::clear() {
    if (!fd_.valid() || ::ftruncate(fd_.get(), 0) == 0) return;
    const auto error = lastError();
    Log::failure("could not clear the journal " + journalPath(), error);
}

void MoveJournal::keep(std::error_code error) {
    held_ = true;
    err_ = error;
}

}  // namespace Engine
