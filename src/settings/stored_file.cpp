#include "settings/stored_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "base/atomic_file.h"
#include "base/log.h"

namespace StoredFile {
namespace {

struct Told {
    std::mutex mutex;
    std::set<std::string> said;
    bool holding = false;
    std::vector<std::string> held;
};

Told& told() {
    static Told t;
    return t;
}

// The part of a parse error's text that says what was wrong, without the position (given
// apart) and without the text read (the file's own content).
std::string syntaxReason(const std::string& what) {
    std::string reason = what;
    if (const auto column = reason.find("column "); column != std::string::npos)
        if (const auto colon = reason.find(": ", column); colon != std::string::npos) reason = reason.substr(colon + 2);
    if (const auto lastRead = reason.find("; last read"); lastRead != std::string::npos) reason.resize(lastRead);
    if (reason.empty() || reason.starts_with("[json")) return "not valid JSON";
    return "not valid JSON (" + reason + ")";
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string describe(const Problem& p) {
    std::string out = p.file + ": ";
    if (p.line > 0) out += "line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": ";
    return out + p.reason;
}

std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {  // a continuation byte is part of the character before
            ++column;
        }
    }
    return {line, column};
}

Parsed decodeJson(const std::string& text) {
    Parsed parsed;
    try {
        parsed.value = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // `byte` counts the bytes read up to and including the one that did not fit.
        const auto [line, column] = lineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0);
        parsed.problem = {"", line, column, syntaxReason(e.what())};
    } catch (const nlohmann::json::exception&) {
        // A number beyond any the reader holds ("7E979"): the reader gives no position.
        parsed.problem = {"", 0, 0, "not valid JSON (a number out of range)"};
    }
    return parsed;
}

std::string unreadable(std::error_code error, std::size_t limit) {
    if (error == std::errc::invalid_argument) return "is not a file";
    if (error == std::errc::file_too_large) return "is larger than " + std::to_string(limit) + " bytes";
    return "cannot be read (" + error.message() + ")";
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

void tell(const Problem& problem, std::string_view consequence) {
    std::string line = describe(problem);
    if (!consequence.empty()) line += "; " + std::string(consequence);
    Told& t = told();
    std::lock_guard lock(t.mutex);
    if (!t.said.insert(line).second) return;
    if (t.holding)
        t.held.push_back(std::move(line));
    else
        Log::warning(line);
}

void hold() {
    Told& t = told();
    std::lock_guard lock(t.mutex);
    t.holding = true;
}

void release() {
    Told& t = told();
    std::lock_guard lock(t.mutex);
    t.holding = false;
    for (const auto& line : t.held) Log::warning(line);
    t.held.clear();
}

void drop() {
    Told& t = told();
    std::lock_guard lock(t.mutex);
    t.holding = false;
    t.held.clear();
    t.said.clear();
}

Result<std::optional<std::string>> keepAside(const std::string& path,
                                             const std::function<bool(const std::string& text)>& usable,
                                             std::size_t limit) {
    // Only a file holds what the user wrote; anything else (a folder, a FIFO) is left for the
    // replacement to fail on.
    struct stat st {
    }, target{};
    if (::lstat(path.c_str(), &st) != 0 || ::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return std::optional<std::string>();
    if (const auto text = readSmallFile(path, limit); text && (blank(*text) || usable(*text)))
        return std::optional<std::string>();
    constexpr int tries = 1000;
    for (int n = 1; n <= tries; ++n) {
        const std::string kept = path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
        struct stat there {};
        if (::lstat(kept.c_str(), &there) == 0) {
            if (sameFile(st, there)) return std::optional<std::string>(kept);  // kept already
            continue;
        }
        // A second name for the same file leaves the original in place until the caller
        // replaces it; where the file system has no hard links, the file moves, never over
        // another one.
        if (::link(path.c_str(), kept.c_str()) != 0) {
            if (errno == EEXIST) continue;
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) {
                if (errno == EEXIST) continue;
                const auto error = lastError();
                Log::failure("could not keep " + path + " as " + kept + " before replacing it", error);
                return error;
            }
        }
        Log::warning(path + " cannot be used as it is; it is kept as " + kept + " and a new one is written");
        return std::optional<std::string>(kept);
    }
    Log::warning("could not keep " + path + " before replacing it: " + std::to_string(tries) +
                 " earlier copies are kept already");
    return lastError(EEXIST);
}

}  // namespace StoredFile
