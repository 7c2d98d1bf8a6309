#include "engine/rename_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/atomic_file.h"
#include "base/fd.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/csv_row.h"
#include "engine/data_lock.h"
#include "engine/log_follower.h"

namespace Engine {
namespace {

std::string rowLine(const LogRow& r) {
    std::string line = csvQuote(r.status.text());
    for (const std::string* f : {&r.oldPath, &r.newPath, &r.oldName, &r.newName, &r.runDate}) {
        line += ',';
        line += csvQuote(*f);
    }
    line += '\n';
    return line;
}

// Where the log is known to end cleanly, at the start of a line outside quotes: the offset,
// and the bytes just before it, which must still be there. It is kept with the log itself, in
// an extended attribute, so it goes wherever the log goes and never describes another file;
// the bytes tell a log rewritten in place. The log is only ever appended to, so what lies
// before a checkpoint never has to be read again. Where the file system keeps no extended
// attributes, every holding counts from the start once.
struct Checkpoint {
    std::uint64_t offset = 0;
    std::string before;  // up to checkLength bytes ending at offset
};

constexpr std::size_t checkLength = 32;
constexpr char checkpointAttribute[] = "user.quillory.clean-end";

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xf];
    }
    return out;
}

std::optional<Checkpoint> loadCheckpoint(const Fd& fd) {
    char text[128];
    const ssize_t n = ::fgetxattr(fd.get(), checkpointAttribute, text, sizeof text - 1);
    if (n <= 0) return std::nullopt;
    text[n] = '\0';
    Checkpoint c;
    char before[2 * checkLength + 1];
    unsigned long long offset = 0;
    if (std::sscanf(text, "%llu %64[0-9a-f]", &offset, before) != 2) return std::nullopt;
    c.offset = offset;
    const std::string_view digits(before);
    if (digits.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(before + i, "%2x", &value) != 1) return std::nullopt;
        c.before += static_cast<char>(value);
    }
    return c;
}

void saveCheckpoint(const Fd& fd, const Checkpoint& c) {
    const std::string text = std::to_string(c.offset) + " " + hex(c.before);
    (void)::fsetxattr(fd.get(), checkpointAttribute, text.data(), text.size(), 0);  // none kept: counted again
}

// Up to `length` bytes of `fd` ending at `end`.
std::string bytesBefore(const Fd& fd, std::uint64_t end, std::size_t length) {
    const std::uint64_t from = end > length ? end - length : 0;
    std::string bytes(static_cast<std::size_t>(end - from), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = fd.readAt(from + done, std::span(bytes).subspan(done));
        if (!n || *n == 0) return {};
        done += *n;
    }
    return bytes;
}

// What must come before new rows so that they read as rows of their own: the header in a log
// that is empty; nothing when the log ends with a line feed outside quotes; otherwise the last
// line was cut short, so close its open quote, if any, and end it. Every quote either opens or
// closes a quoted part, or is one of a doubled pair inside one; so the text ends inside quotes
// exactly when it holds an odd number of them. A cut can fall just after a line feed inside a
// quoted name, so the count starts where the log is known to end cleanly: the checkpoint that
// the last writer left, when it still holds, else the start of the file.
std::string repairOfTail(const Fd& fd, std::uint64_t size) {
    if (size == 0) return std::string(logHeader) + "\n";
    std::uint64_t at = 0;
    if (const auto c = loadCheckpoint(fd);
        c && c->offset <= size && !c->before.empty() && bytesBefore(fd, c->offset, c->before.size()) == c->before)
        at = c->offset;
    if (at == size) return {};
    char buffer[65536];
    std::size_t quotes = 0;
    char last = 0;
    for (;;) {
        const auto n = fd.readAt(at, buffer);
        if (!n || *n == 0) break;
        quotes += static_cast<std::size_t>(std::count(buffer, buffer + *n, '"'));
        last = buffer[*n - 1];
        at += *n;
    }
    if (quotes % 2 == 1) return "\"\n";
    return last == '\n' ? std::string() : std::string("\n");
}

// What this thread learnt of the log under its current holding of the data directory's lock:
// the log it appended to and where that ends. While the holding lasts nobody else appends, so
// the next append finds the end where this one left it and need not look at the tail again.
struct KnownEnd {
    std::uint64_t holding = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t end = 0;
};
thread_local KnownEnd knownEnd;

// Creates the log holding `text`, atomically and without replacing anything: the text is
// written to a temporary file beside it (flushed), which is then linked under the log's name,
// and the folder is flushed so that the name survives a power cut with the rows (a folder
// that cannot be flushed is logged). The error is EEXIST when a log appeared meanwhile.
Result<void> createLog(const std::string& path, const std::string& text) {
    const auto tmp = writeTempBeside(path, text);
    if (!tmp) return tmp.error();
    const Result<void> linked = ::link(tmp->c_str(), path.c_str()) == 0 ? Result<void>() : lastError();
    ::unlink(tmp->c_str());
    if (!linked) return linked;
    // The rows are in the log either way; only a power cut could still take its name.
    if (const auto synced = syncDirectory(parentPath(path)); !synced)
        Log::failure("could not flush the folder of the rename log " + path + " to disk", synced.error());
    return {};
}

// Appends `text` at the end of the file whole, or not at all: when the file system takes only
// part of it (a full disk, a file size limit), the part is cut off again, so no half row is
// left to spoil the rows after it.
Result<void> appendWhole(const Fd& fd, std::string_view text) {
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) return lastError();
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = fd.writeSome(text.substr(done));
        if (!n) {
            // Only our own bytes are cut: not when another writer has appended meanwhile.
            struct stat now {};
            if (done > 0 && ::fstat(fd.get(), &now) == 0 && now.st_size == before.st_size + static_cast<off_t>(done))
                (void)fd.truncate(static_cast<std::uint64_t>(before.st_size));
            return n.error();
        }
        done += *n;
    }
    return {};
}

}  // namespace

std::string csvQuote(std::string_view field) {
    if (field.find_first_of(",\"\n") == std::string_view::npos) return std::string(field);
    std::string out;
    out.reserve(field.size() + 2);
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::vector<std::string>> parseCSV(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    CsvRow row;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && row.read(p, end, true) == CsvRow::Result::row) {
        std::vector<std::string>& out = rows.emplace_back();
        out.reserve(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) out.emplace_back(row[i]);
    }
    return rows;
}

Result<void> appendLogReporting(const std::vector<LogRow>& rows, const Settings& settings) {
    const DataLock lock(DataLock::Mode::wait);
    if (!lock.held()) return lastError(EAGAIN);  // stopped while another writer held the log
    const std::string path = settings.logURL();
    std::string text;
    for (const auto& r : rows) text += rowLine(r);
    // Two tries: a log that another writer creates between our open and our create is then
    // appended to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto fd = Fd::open(path, O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK);
        if (fd) {
            struct stat st {};
            if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode))
                return lastError(EINVAL);  // not a regular file: never written to
            // The log tells of the user's files: one of ours left readable by others is closed.
            if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) (void)::fchmod(fd->get(), st.st_mode & 0700);
            const auto size = static_cast<std::uint64_t>(st.st_size);
            const bool known = knownEnd.holding == DataLock::holding() && knownEnd.device == st.st_dev &&
                               knownEnd.inode == st.st_ino && knownEnd.end == size;
            knownEnd = {};
            // Without a reading descriptor the tail goes unchecked, as when it is known.
            const auto readable = known ? Result<Fd>(Fd()) : Fd::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
            const bool in = readable && readable->valid();
            std::string out = in ? repairOfTail(*readable, size) : std::string();
            out += text;
            auto appended = appendWhole(*fd, out);
            if (appended) {
                const std::uint64_t end = size + out.size();
                // The first append of a holding leaves a checkpoint for the next one.
                if (in) saveCheckpoint(*fd, {end, bytesBefore(*readable, end, checkLength)});
                knownEnd = {DataLock::holding(), st.st_dev, st.st_ino, end};
            }
            return appended;  // an error on closing is ignored
        }
        if (fd.error() != std::errc::no_such_file_or_directory)
            return fd.error();  // exists but cannot be opened: never replaced
        auto created = createLog(path, std::string(logHeader) + "\n" + text);
        if (created.error() != std::errc::file_exists) return created;
    }
    return lastError(EEXIST);
}

void appendLog(const std::vector<LogRow>& rows, const Settings& settings) {
    if (const auto appended = appendLogReporting(rows, settings); !appended)
        Log::failure("could not write to the rename log " + settings.logURL(), appended.error());
}

bool logEndsWith(const LogRow& row, const Settings& settings) {
    const auto fd = Fd::open(settings.logURL(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd) return false;
    const std::string line = "\n" + rowLine(row);
    struct stat st {};
    return ::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_size) >= line.size() &&
           bytesBefore(*fd, static_cast<std::uint64_t>(st.st_size), line.size()) == line;
}

std::uint64_t logSize(const Settings& settings) {
    struct stat st {};
    if (::stat(settings.logURL().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::vector<bool> logHoldsSince(const std::vector<LogRow>& rows, std::uint64_t from, const Settings& settings) {
    std::vector<bool> held(rows.size(), false);
    const auto fd = Fd::open(settings.logURL(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return held;
    if (from > static_cast<std::uint64_t>(st.st_size)) from = 0;
    std::vector<std::string> lines;
    std::size_t longest = 0;
    for (const auto& r : rows) {
        lines.emplace_back(1, '\n');
        lines.back() += rowLine(r);
        longest = std::max(longest, lines.back().size());
    }
    // Read a piece at a time, each after the end of the one before it (as much as the longest
    // line, less a byte), from the byte before `from`, so that a row right there shows as a
    // line of its own too; the file's start counts as a line's.
    std::uint64_t at = from > 0 ? from - 1 : 0;
    std::string window = at == 0 ? "\n" : "";
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const auto n = fd->readAt(at, buffer);
        if (!n || *n == 0) break;
        at += *n;
        window.append(buffer.data(), *n);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!held[i] && window.find(lines[i]) != std::string::npos) held[i] = true;
        if (window.size() >= longest) window.erase(0, window.size() - (longest - 1));
    }
    return held;
}

Result<void> syncLog(const Settings& settings) { return syncFile(settings.logURL()); }

bool forEachLogRow(const Settings& settings, const std::function<void(const LogRowView&)>& each,
                   std::size_t* unreadable) {
    LogFollower follower;
    const bool read = follower.read(
                          settings.logURL(), [] {}, each) != LogFollower::Outcome::failed;
    if (unreadable) *unreadable = read ? follower.unreadable() : 0;
    return read;
}

std::string unreadableRowsNotice(std::size_t rows) {
    if (rows == 0) return {};
    if (rows == 1) return "The rename log has 1 row that cannot be read; it is left as it is.";
    return "The rename log has " + std::to_string(rows) + " rows that cannot be read; they are left as they are.";
}

std::vector<LogRow> readLog(const Settings& settings) {
    std::vector<LogRow> out;
    const bool read = forEachLogRow(settings, [&](const LogRowView& r) {
        out.push_back(LogRow{RowStatus(r.status), std::string(r.oldPath), std::string(r.newPath),
                             std::string(r.oldName), std::string(r.newName), std::string(r.runDate)});
    });
    if (!read) out.clear();
    return out;
}

}  // namespace Engine
