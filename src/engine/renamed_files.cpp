#include "engine/renamed_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "base/atomic_file.h"
#include "base/fd.h"
#include "base/log.h"
#include "base/paths.h"
#include "engine/rename_log.h"

namespace Engine {
namespace {

constexpr std::size_t readLimit = std::size_t(256) << 20;

FileIdentity::Type typeOf(std::uint16_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return FileIdentity::Type::file;
        case S_IFDIR: return FileIdentity::Type::folder;
        case S_IFLNK: return FileIdentity::Type::link;
        default: return FileIdentity::Type::other;
    }
}

// The whole of `text` as a number.
template <typename N>
std::optional<N> number(std::string_view text) {
    N n{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// "seconds.nanoseconds", nanoseconds below one second.
std::optional<FileIdentity::Birth> birthFrom(std::string_view text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto seconds = number<std::int64_t>(text.substr(0, dot));
    const auto nanoseconds = number<std::uint32_t>(text.substr(dot + 1));
    if (!seconds || !nanoseconds || *nanoseconds >= 1000000000u) return std::nullopt;
    return FileIdentity::Birth{*seconds, *nanoseconds};
}

// "major:minor" as st_dev.
std::optional<std::uint64_t> deviceFrom(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto major = number<unsigned>(text.substr(0, colon));
    const auto minor = number<unsigned>(text.substr(colon + 1));
    if (!major || !minor) return std::nullopt;
    return makedev(*major, *minor);
}

std::optional<FileIdentity> parseOlder(std::string_view text) {
    FileIdentity id;
    const auto at = text.find('@');
    const auto inode = number<std::uint64_t>(text.substr(0, at));
    if (!inode) return std::nullopt;
    id.inode = *inode;
    if (at != std::string_view::npos && !(id.birth = birthFrom(text.substr(at + 1)))) return std::nullopt;
    return id;
}

}  // namespace

std::string FileIdentity::text() const {
    std::string t;
    if (device) t += "dev=" + std::to_string(major(*device)) + ":" + std::to_string(minor(*device)) + " ";
    t += "ino=" + std::to_string(inode);
    if (type != Type::unknown) t += std::string(" type=") + static_cast<char>(type);
    if (birth) t += " birth=" + std::to_string(birth->seconds) + "." + std::to_string(birth->nanoseconds);
    return t;
}

std::optional<FileIdentity> FileIdentity::parse(std::string_view text) {
    if (!text.starts_with("dev=") && !text.starts_with("ino=")) return parseOlder(text);
    FileIdentity id;
    bool inode = false;
    for (bool more = true; more;) {
        const auto space = text.find(' ');
        const std::string_view part = text.substr(0, space);
        more = space != std::string_view::npos;
        if (more) text = text.substr(space + 1);
        const auto eq = part.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
        if (key == "dev" && !id.device) {
            if (!(id.device = deviceFrom(value))) return std::nullopt;
        } else if (key == "ino" && !inode) {
            const auto n = number<std::uint64_t>(value);
            if (!n) return std::nullopt;
            id.inode = *n;
            inode = true;
        } else if (key == "type" && id.type == Type::unknown && value.size() == 1 &&
                   std::string_view("fdlo").find(value[0]) != std::string_view::npos) {
            id.type = static_cast<Type>(value[0]);
        } else if (key == "birth" && !id.birth) {
            if (!(id.birth = birthFrom(value))) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!inode) return std::nullopt;
    return id;
}

bool FileIdentity::matches(const FileIdentity& now) const {
    return inode == now.inode && (!device || device == now.device) && (type == Type::unknown || type == now.type) &&
           (!birth || birth == now.birth);
}

std::optional<FileIdentity> fileIdentityAt(int dirFd, const std::string& name) {
    struct statx st {};
    if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME,
                &st) != 0 ||
        !(st.stx_mask & STATX_INO) || !(st.stx_mask & STATX_TYPE))
        return std::nullopt;
    FileIdentity id;
    id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.inode = st.stx_ino;
    id.type = typeOf(st.stx_mode);
    if (st.stx_mask & STATX_BTIME) id.birth = FileIdentity::Birth{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
    return id;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) { return fileIdentityAt(AT_FDCWD, path); }

std::string renamedFilesPath() { return Paths::join(Paths::appSupport(), "Renamed files.csv"); }

namespace {

std::string recordLine(const std::string& runDate, const std::string& oldPath, const std::string& newPath,
                       const FileIdentity& identity) {
    return csvQuote(runDate) + "," + csvQuote(oldPath) + "," + csvQuote(newPath) + "," + csvQuote(identity.text()) +
           "\n";
}

// The longest line a rename can give: a run date, two paths and an identity, quoted.
constexpr off_t lineLimit = 5 * PATH_MAX;

// A power cut can leave the last line in part (its line feed is always its last byte), and a
// line appended after it would join it into one that cannot be read. Such a tail is cut off
// before the next line is appended; the rename it began to record is still covered by the
// journal (journal.h), whose resolution writes the line again.
void cutTornTail(const Fd& fd, off_t size) {
    char last = 0;
    if (size == 0) return;
    if (const auto n = fd.readAt(static_cast<std::uint64_t>(size - 1), {&last, 1}); !n || *n != 1 || last == '\n')
        return;
    const off_t from = size > lineLimit ? size - lineLimit : 0;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    if (const auto n = fd.readAt(static_cast<std::uint64_t>(from), tail); !n || *n != tail.size()) return;
    const auto end = tail.rfind('\n');
    if (end == std::string::npos && from > 0) return;  // no line of ours
    const off_t keep = end == std::string::npos ? 0 : from + static_cast<off_t>(end) + 1;
    if (const auto cut = fd.truncate(static_cast<std::uint64_t>(keep)); !cut)
        Log::failure("could not cut a line left in part from " + renamedFilesPath(), cut.error());
}

}  // namespace

void recordRenamed(const std::string& runDate, const std::string& oldPath, const std::string& newPath,
                   const std::optional<FileIdentity>& identity) {
    if (!identity) return;
    const std::string line = recordLine(runDate, oldPath, newPath, *identity);
    const std::string path = renamedFilesPath();
    constexpr int flags = O_RDWR | O_APPEND | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    auto fd = Fd::open(path, flags);
    if (!fd && fd.error() == std::errc::no_such_file_or_directory) {
        // Made here: its name must survive a power cut as its lines will.
        fd = Fd::open(path, flags | O_CREAT | O_EXCL, 0600);
        if (fd) {
            if (const auto synced = syncDirectory(Paths::appSupport()); !synced)
                Log::failure("could not flush the data directory " + Paths::appSupport() + " to disk", synced.error());
        } else if (fd.error() == std::errc::file_exists) {
            fd = Fd::open(path, flags);  // made by another writer meanwhile
        }
    }
    if (!fd) return Log::failure("could not record a rename in " + path, fd.error());
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    cutTornTail(*fd, st.st_size);
    // One write of a whole line: a reader sees it whole or not at all.
    if (const auto written = fd->writeAll(line); !written)
        Log::failure("could not record a rename in " + path, written.error());
}

std::uint64_t renamedFilesSize() {
    struct stat st {};
    if (::stat(renamedFilesPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::vector<bool> recordedSince(const std::vector<RenameRecord>& records, const std::string& runDate,
                                std::uint64_t from) {
    std::vector<bool> held(records.size(), false);
    const auto fd = Fd::open(renamedFilesPath(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    struct stat st {};
    if (!fd || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return held;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (from > size) from = 0;  // cut back since: read whole
    if (size - from > readLimit) return held;
    // From the byte before, so that a line right at `from` shows as a line of its own too.
    const std::uint64_t start = from > 0 ? from - 1 : 0;
    std::string text(static_cast<std::size_t>(size - start), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = fd->readAt(start + done, std::span(text).subspan(done));
        if (!n || *n == 0) break;
        done += *n;
    }
    text.resize(done);
    if (start == 0) text.insert(text.begin(), '\n');
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RenameRecord& r = records[i];
        held[i] =
            text.find("\n" + recordLine(runDate, r.oldPath.value_or(""), r.newPath, r.identity)) != std::string::npos;
    }
    return held;
}

void syncRenamed() {
    const auto synced = syncFile(renamedFilesPath());
    if (!synced && synced.error() != std::errc::no_such_file_or_directory)
        Log::failure("could not flush " + renamedFilesPath() + " to disk", synced.error());
}

std::vector<RenameRecord> renamedOn(const std::string& runDate) {
    std::vector<RenameRecord> records;
    const auto text = readSmallFile(renamedFilesPath(), readLimit);
    if (!text) return records;
    // A last line without its line feed was cut short by a failed write: it is not read.
    std::string_view whole = *text;
    whole = whole.substr(0, whole.rfind('\n') + 1);
    for (auto& row : parseCSV(whole)) {
        if ((row.size() != 3 && row.size() != 4) || row[0] != runDate) continue;
        const auto identity = FileIdentity::parse(row.back());
        if (!identity) continue;
        RenameRecord r;
        if (row.size() == 4) r.oldPath = std::move(row[1]);
        r.newPath = std::move(row[row.size() - 2]);
        r.identity = *identity;
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace Engine
