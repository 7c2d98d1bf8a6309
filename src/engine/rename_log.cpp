#include "engine/rename_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    // Works on bytes: the characters that give the text its structure are all ASCII, and in
    // UTF-8 no byte of another character can be taken for one of them. Runs of plain bytes
    // are copied whole, so a field costs one allocation rather than one per doubling.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    const std::size_t n = text.size();
    std::size_t i = 0;
    const auto endRow = [&] {
        row.push_back(std::move(field));
        field = std::string();
        rows.push_back(std::move(row));
        row = std::vector<std::string>();
        row.reserve(6);
    };
    row.reserve(6);
    while (i < n) {
        if (quoted) {
            const std::size_t q = text.find('"', i);
            if (q == std::string_view::npos) {
                field.append(text.substr(i));
                i = n;
            } else if (q + 1 < n && text[q + 1] == '"') {
                field.append(text.substr(i, q + 1 - i));  // the text and one quote
                i = q + 2;
            } else {
                field.append(text.substr(i, q - i));
                quoted = false;
                i = q + 1;
            }
            continue;
        }
        std::size_t j = i;
        while (j < n && text[j] != '"' && text[j] != ',' && text[j] != '\n' && text[j] != '\r') ++j;
        field.append(text.substr(i, j - i));
        if (j == n) break;
        const char c = text[j];
        i = j + 1;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field = std::string();
        } else if (c == '\n') {
            endRow();
        } else if (i < n && text[i] == '\n') {  // a carriage return and line feed
            ++i;
            endRow();
        } else {
            field += c;  // a lone carriage return is part of its field
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

void appendLog(const std::vector<LogRow>& rows, const Settings& settings) {
    const std::string path = settings.logURL();
    std::string text;
    for (const auto& r : rows) text += rowLine(r);
    // Two tries: a log that another writer creates between our open and our create is then
    // appended to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                const int readable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
                std::string out = readable >= 0 ? repairOfTail(readable) : std::string();
                if (readable >= 0) ::close(readable);
                out += text;
                writeAll(fd, out);
            }
            ::close(fd);  // an error on closing is ignored
            return;
        }
        if (errno != ENOENT) return;  // exists but cannot be opened: never replaced
        if (createLog(path, std::string(logHeader) + "\n" + text) || errno != EEXIST) return;
    }
}

std::vector<LogRow> readLog(const Settings& settings) {
    std::vector<LogRow> out;
    const auto text = readWholeFile(settings.logURL());
    if (!text || !isValidUtf8(*text)) return out;
    auto rows = parseCSV(*text);
    if (rows.empty()) return out;
    out.reserve(rows.size() - 1);
    for (auto it = rows.begin() + 1; it != rows.end(); ++it) {
        auto& f = *it;
        if (f.size() < 5) continue;
        out.push_back(LogRow{std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4]),
                             f.size() > 5 ? std::move(f[5]) : std::string()});
    }
    return out;
}

}  // namespace Engine
