#include "engine/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/fd.h"
#include "base/log.h"
#include "base/paths.h"
#include "engine/data_lock.h"
#include "engine/exists.h"
#include "engine/renamed_files.h"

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
        if (const auto locked = wait ? fd->lock() : fd->tryLock(); !locked) return locked.error();
        struct stat held {
        }, named{};
        if (::fstat(fd->get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino && S_ISREG(held.st_mode))
            return fd;
    }
}

Result<std::string> readAll(const Fd& fd) {
    std::string text;
    char buf[4096];
    std::uint64_t offset = 0;
    for (;;) {
        const auto n = fd.readAt(offset, buf);
        if (!n) return n.error();
        if (*n == 0) return text;
        text.append(buf, *n);
        offset += *n;
    }
}

// The log's size now, for the journal's first row; 0 when there is none yet.
std::uint64_t sizeOf(const std::string& logPath) {
    struct stat st {};
    if (::stat(logPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// A move a dead process left pending: its row and the identity of the file it moved.
struct LeftMove {
    LogRow row;
    std::optional<FileIdentity> moved;
};

// The moves of a journal's rows after the first, and where its log ended (none for the
// older one-move forms). Nothing when the journal was cut short while it was written: no
// move was made then.
struct LeftJournal {
    std::string logPath;
    std::optional<std::uint64_t> from;  // the log's size
    std::uint64_t recordFrom = 0;       // the record's size
    std::vector<LeftMove> moves;
};

// The whole of `text` as a number.
std::optional<std::uint64_t> number(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<LeftJournal> parseJournal(const std::string& text) {
    if (!text.ends_with('\n')) return std::nullopt;  // cut short: flushed before any move
    const auto rows = parseCSV(text);
    if (rows.size() < 2 || (rows[0].size() != 1 && rows[0].size() != 3)) return std::nullopt;
    LeftJournal out{rows[0][0], std::nullopt, 0, {}};
    if (rows[0].size() == 3) {
        const auto from = number(rows[0][1]), recordFrom = number(rows[0][2]);
        if (!from || !recordFrom) return std::nullopt;
        out.from = *from;
        out.recordFrom = *recordFrom;
    } else if (rows.size() != 2) {
        return std::nullopt;  // the one-move forms hold one row
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& f = rows[i];
        // Six fields: written by an earlier version, without the identity.
        if (f.size() != 6 && f.size() != 7) return std::nullopt;
        const std::optional<FileIdentity> moved = f.size() == 7 ? FileIdentity::parse(f[6]) : std::nullopt;
        if (f.size() == 7 && !f[6].empty() && !moved) return std::nullopt;
        out.moves.push_back({LogRow{RowStatus::parse(f[0]), f[1], f[2], f[3], f[4], f[5]}, moved});
    }
    return out;
}

// Writes what a dead process left pending for each move that happened, then flushes the log
// and the record of renamed files. Succeeds when nothing is left pending; the error is the
// failed read's of the journal or write's or flush's of the rows.
Result<void> resolveContent(const Fd& fd, const Settings& settings) {
    const auto text = readAll(fd);
    if (!text) {
        Log::failure("could not read the journal " + journalPath() + ", kept", text.error());
        return text.error();
    }
    const auto journal = parseJournal(*text);
    if (!journal) return {};
    std::vector<LeftMove> made;  // a file at the new path and none at the old one
    for (const auto& m : journal->moves)
        if (exists(m.row.newPath) && !exists(m.row.oldPath)) made.push_back(m);
    if (made.empty()) return {};
    Settings target = settings;
    if (!journal->logPath.empty()) target.logPath = journal->logPath;

    // Each move as the file now at its new path shows it: "renamed" when that file is the
    // one moved, else "CHECK"; and whether the log holds that row already.
    std::vector<LogRow> rows;
    std::vector<bool> same;
    for (const auto& m : made) {
        const auto now = fileIdentity(m.row.newPath);
        same.push_back(m.moved && now && m.moved->matches(*now));
        rows.push_back(m.row);
        if (!same.back()) rows.back().status = RowStatus::check();
    }
    std::vector<bool> held(made.size(), false);
    if (journal->from) {
        // The row as written: "renamed", whichever file stands there now.
        std::vector<LogRow> asMoved;
        for (const auto& m : made) asMoved.push_back(m.row);
        const auto heldMoved = logHoldsSince(asMoved, *journal->from, target);
        const auto heldNow = logHoldsSince(rows, *journal->from, target);
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (heldMoved[i]) rows[i] = made[i].row, same[i] = static_cast<bool>(made[i].moved);
            held[i] = heldMoved[i] || heldNow[i];
        }
    } else if (logEndsWith(made.front().row, target)) {
        held[0] = true, rows[0] = made.front().row, same[0] = static_cast<bool>(made.front().moved);
    } else {
        held[0] = logEndsWith(rows[0], target);
    }

    std::vector<LogRow> missing;
    for (std::size_t i = 0; i < made.size(); ++i)
        if (!held[i]) missing.push_back(rows[i]);
    if (!missing.empty()) {
        const auto written = appendLogReporting(missing, target);
        if (!written) {
            Log::failure("could not record the rename of " + missing.front().oldPath + " in " + target.logURL() +
                             ", kept pending",
                         written.error());
            return written;
        }
    }
    // Every rename recorded has its record line: written now where it is missing. (The older
    // forms name no place in the record: any line of that day for the same move and file counts.)
    std::map<std::string, std::vector<std::size_t>> days;  // run date -> moves of that day
    for (std::size_t i = 0; i < made.size(); ++i)
        if (same[i]) days[made[i].row.runDate].push_back(i);
    for (const auto& [day, moves] : days) {
        std::vector<RenameRecord> wanted;
        for (const std::size_t i : moves) wanted.push_back({made[i].row.oldPath, made[i].row.newPath, *made[i].moved});
        std::vector<bool> recorded(wanted.size(), false);
        if (journal->from) {
            recorded = recordedSince(wanted, day, journal->recordFrom);
        } else {
            const auto lines = renamedOn(day);
            for (std::size_t k = 0; k < wanted.size(); ++k)
                recorded[k] = std::find(lines.begin(), lines.end(), wanted[k]) != lines.end();
        }
        for (std::size_t k = 0; k < wanted.size(); ++k)
            if (!recorded[k])
                recordRenamed(day, made[moves[k]].row.oldPath, made[moves[k]].row.newPath, wanted[k].identity);
    }
    // Rows the dead process appended may still be only in memory: on disk before the journal goes.
    if (const auto synced = syncLog(target); !synced) {
        Log::failure("could not flush the rename log " + target.logURL() + " to disk, journal kept", synced.error());
        return synced;
    }
    syncRenamed();
    return {};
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
    if (resolveContent(*fd, settings)) removeJournal();
}

MoveJournal::MoveJournal(const Settings& settings) {
    auto fd = lockJournal(true, true);
    if (!fd) {
        err_ = fd.error();  // every move's row tells it
        return;
    }
    fd_ = std::move(*fd);
    if (const auto resolved = resolveContent(fd_, settings); !resolved)
        keep(resolved.error());  // a dead process's move is still unrecorded: it stays, and nothing moves
    else
        clear();
    if (held_) return;
    // A journal's content is flushed before each group of moves; its name, made here, once.
    if (const auto synced = syncDirectory(Paths::appSupport()); !synced) {
        Log::failure("could not flush the data directory " + Paths::appSupport() + " to disk", synced.error());
        keep(synced.error());  // a power cut could take the journal of the moves: none is made
    }
}

MoveJournal::~MoveJournal() {
    // Moves not cleared may have rows not yet on disk: the journal stays for resolveJournal.
    if (fd_.valid() && !held_ && !pending_) removeJournal();
}

Result<void> MoveJournal::record(const std::vector<PendingMove>& moves, const std::string& logPath) {
    if (err_) return err_;
    if (!fd_.valid()) return lastError(EBADF);
    if (pending_) return lastError(EBUSY);  // the moves recorded before are not settled yet
    std::string text =
        csvQuote(logPath) + "," + std::to_string(sizeOf(logPath)) + "," + std::to_string(renamedFilesSize()) + "\n";
    for (const auto& [row, identity] : moves) {
        text += csvQuote(row.status.text());
        for (const std::string* f : {&row.oldPath, &row.newPath, &row.oldName, &row.newName, &row.runDate}) {
            text += ',';
            text += csvQuote(*f);
        }
        text += ',';
        if (identity) text += csvQuote(identity->text());
        text += "\n";
    }
    Result<void> written = fd_.truncate(0);
    if (written) written = fd_.writeAllAt(0, text);
    if (written) written = fd_.dataSync();
    pending_ = true;
    if (!written) clear();  // a part of the moves, before any of them: nothing to keep
    return written;
}

void MoveJournal::clear() {
    if (held_) return;
    pending_ = false;
    if (!fd_.valid()) return;
    if (const auto cleared = fd_.truncate(0); !cleared)
        Log::failure("could not clear the journal " + journalPath(), cleared.error());
}

void MoveJournal::keep(std::error_code error) {
    held_ = true;
    err_ = error;
}

}  // namespace Engine
