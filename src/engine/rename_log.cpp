#include "engine/rename_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/csv_row.h"
#include "engine/log_follower.h"
#include "engine/text.h"
#include "settings/atomic_file.h"

namespace Engine {
namespace {

std::string rowLine(const LogRow& r) {
    std::string line;
    for (const std::string* f : {&r.status, &r.oldPath, &r.newPath, &r.oldName, &r.newName, &r.runDate}) {
        if (!line.empty() || f != &r.status) line += ',';
        line += csvQuote(*f);
    }
    line += '\n';
    return line;
}

// What must come before new rows so that they read as rows of their own: the header in a log
// that is empty; nothing when the log ends with a line feed outside quotes; otherwise the last
// line was cut short, so close its open quote, if any, and end it. Every quote either opens or
// closes a quoted part, or is one of a doubled pair inside one; so the text ends inside quotes
// exactly when it holds an odd number of them. The whole log is counted: a cut can fall just
// after a line feed inside a quoted name.
std::string repairOfTail(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    if (st.st_size == 0) return std::string(logHeader) + "\n";
    char buffer[65536];
    std::size_t quotes = 0;
    char last = 0;
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        quotes += static_cast<std::size_t>(std::count(buffer, buffer + n, '"'));
        last = buffer[n - 1];
        at += n;
    }
    if (quotes % 2 == 1) return "\"\n";
    return last == '\n' ? std::string() : std::string("\n");
}

// Creates the log holding `text`, atomically and without replacing anything: the text is
// written to a temporary file beside it, which is then linked under the log's name.
// Returns false with errno EEXIST when a log appeared meanwhile.
bool createLog(const std::string& path, const std::string& text) {
    const auto tmp = writeTempBeside(path, text);
    if (!tmp) return false;
    const bool linked = ::link(tmp->c_str(), path.c_str()) == 0;
    const int err = errno;
    ::unlink(tmp->c_str());
    errno = err;
    return linked;
}

// Appends `text` at the end of the file whole, or not at all: when the file system takes only
// part of it (a full disk, a file size limit), the part is cut off again, so no half row is
// left to spoil the rows after it. Returns 0 or the errno value of the failure.
int appendWhole(int fd, std::string_view text) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return errno;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            // Only our own bytes are cut: not when another writer has appended meanwhile.
            struct stat now {};
            if (done > 0 && ::fstat(fd, &now) == 0 && now.st_size == before.st_size + static_cast<off_t>(done))
                (void)::ftruncate(fd, before.st_size);
            return err;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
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

int appendLogReporting(const std::vector<LogRow>& rows, const Settings& settings) {
    const std::string path = settings.logURL();
    std::string text;
    for (const auto& r : rows) text += rowLine(r);
    // Two tries: a log that another writer creates between our open and our create is then
    // appended to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            int err = 0;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                const int readable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
                std::string out = readable >= 0 ? repairOfTail(readable) : std::string();
                if (readable >= 0) ::close(readable);
                out += text;
                err = appendWhole(fd, out);
            } else {
                err = EINVAL;  // not a regular file: never written to
            }
            ::close(fd);  // an error on closing is ignored
            return err;
        }
        if (errno != ENOENT) return errno;  // exists but cannot be opened: never replaced
        if (createLog(path, std::string(logHeader) + "\n" + text)) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void appendLog(const std::vector<LogRow>& rows, const Settings& settings) { (void)appendLogReporting(rows, settings); }

bool forEachLogRow(const Settings& settings, const std::function<void(const LogRowView&)>& each) {
    return LogFollower().read(settings.logURL(), [] {}, each) != LogFollower::Outcome::failed;
}

std::vector<LogRow> readLog(const Settings& settings) {
    std::vector<LogRow> out;
    const bool read = forEachLogRow(settings, [&](const LogRowView& r) {
        out.push_back(LogRow{std::string(r.status), std::string(r.oldPath), std::string(r.newPath),
                             std::string(r.oldName), std::string(r.newName), std::string(r.runDate)});
    });
    if (!read) out.clear();
    return out;
}

}  // namespace Engine
